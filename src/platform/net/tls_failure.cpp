// The table from OpenSSL's verification results to the few reasons a person can act on.
#include "platform/net/tls_failure.h"

#include <openssl/x509_vfy.h>

#include "platform/net/tls.h"

LONG certificateFailure(long verifyResult) {
    switch (verifyResult) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return TLSERR_OTHER_HOST;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID: return TLSERR_EXPIRED;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT: return TLSERR_SELF_SIGNED;
    // A missing issuer, an untrusted root sent along, a bad signature, a certificate not meant
    // for a server: all say the chain cannot be trusted.
    default: return TLSERR_NOT_TRUSTED;
    }
}
