// The OpenSSL client context every session starts from: the trust store, the protocol floor, non-blocking modes.
#pragma once

#include <memory>
#include <string>

#include <openssl/ssl.h>

#include "platform/exec/exec.h"

struct FreeSslContext {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using SslContext = std::unique_ptr<SSL_CTX, FreeSslContext>;

// A context trusting the system's authorities (OpenSSL's default paths) and those in caFile
// when it is not empty; null with TLSERR_CA_FILE or TLSERR_NO_MEMORY in failure.
SslContext makeClientContext(const std::string& caFile, LONG& failure);
