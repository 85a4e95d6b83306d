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
// Makes ssl, of a context clientContext gave, resume the last session its context agreed with
// hostName when there is one, and keep the sessions the server offers for the next connection to
// hostName (a TLS 1.3 ticket arrives after the handshake). hostName must outlive ssl.
void resumeSessionsFor(SSL* ssl, const std::string* hostName);
// Frees the contexts kept, with their sessions to resume; sessions made from them keep theirs.
void releaseClientContexts();
// How many contexts (trust stores read) were made so far.
long clientContextsMade();
