// The function a transfer calls while a body arrives; nonzero asks it to stop.
#pragma once

#include "platform/dos/dos.h"

struct TransferContext;

// maximum -1: the transfer gives none, and the owner's sizeHint stands for it.
using ProgressCallback = LONG (*)(TransferContext* owner, QUAD current, QUAD maximum);