// Making the client context: verification always on, TLS 1.2 or newer, reads and writes shaped for non-blocking sockets.
#include "platform/net/tls_context.h"

#include "platform/net/tls.h"

namespace {

// Read-ahead fills this much from one recv, several records at once, so a download costs few
// system calls; records are at most 16 KiB plus their overhead.
constexpr size_t readBufferBytes = 256 * 1024;

}  // namespace

SslContext makeClientContext(const std::string& caFile, LONG& failure) {
    SslContext context(SSL_CTX_new(TLS_client_method()));
    if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1) {
        failure = TLSERR_NO_MEMORY;
        return nullptr;
    }
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    // Without a usable default store nothing verifies, which fails safe, so its result is not needed.
    SSL_CTX_set_default_verify_paths(context.get());
    if (!caFile.empty() && SSL_CTX_load_verify_file(context.get(), caFile.c_str()) != 1) {
        failure = TLSERR_CA_FILE;
        return nullptr;
    }
    // Send keeps the socket library's meaning: it may take part of the bytes, and after a
    // would-block the caller offers the same bytes again from wherever its buffer now is.
    SSL_CTX_set_mode(context.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // A non-blocking caller wants every would-block back, also after a post-handshake message.
    SSL_CTX_clear_mode(context.get(), SSL_MODE_AUTO_RETRY);
    SSL_CTX_set_read_ahead(context.get(), 1);
    SSL_CTX_set_default_read_buffer_len(context.get(), readBufferBytes);
    return context;
}
