// The OpenSSL client contexts sessions start from: the trust store, the protocol floor, non-blocking modes.
#pragma once

#include <string>

#include <openssl/types.h>

#include "platform/exec/exec.h"

// The context trusting the system's authorities (OpenSSL's default paths) and those in caFile
// when it is not empty; null with TLSERR_CA_FILE or TLSERR_NO_MEMORY in failure. Reading a
// trust store takes tens of milliseconds, so a context is made once for each CA file as it is on
// disk and each SSL_CERT_FILE and SSL_CERT_DIR, and kept; the session takes its own reference.
SSL_CTX* clientContext(const std::string& caFile, LONG& failure);
// Frees the contexts kept; sessions made from them keep theirs.
void releaseClientContexts();
// How many contexts (trust stores read) were made so far.
long clientContextsMade();
