// The function a transfer calls while a body arrives; nonzero asks it to stop.
#pragma once

#include <string>

#include "platform/dos/dos.h"

struct TransferContext;

// maximum -1: the transfer gives none, and the owner's sizeHint stands for it.
using ProgressCallback = LONG (*)(TransferContext* owner, QUAD current, QUAD maximum);
// Asked once an answer has begun whose end the connection outlives: the request target ("/...")
// of the next file to ask for on the same connection before this answer is read, or none.
using NextTargetCallback = std::string (*)(TransferContext* owner);
