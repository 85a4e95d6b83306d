// Why a certificate was refused, as the TLS library's error number.
#pragma once

#include "platform/exec/exec.h"

// TLSERR_OTHER_HOST, TLSERR_EXPIRED, TLSERR_SELF_SIGNED or TLSERR_NOT_TRUSTED for an X509_V_ERR_* result.
LONG certificateFailure(long verifyResult);
