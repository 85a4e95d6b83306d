// The socket BIO: OpenSSL reads and writes the socket through ISocket, so the socket library's seams apply to TLS too.
#include "platform/net/tls_socket_bio.h"

#include <openssl/bio.h>

#include <algorithm>

namespace {

// Enough for "HTTP/", the start of every plain HTTP answer.
constexpr std::size_t firstBytesKept = 5;

SocketLink& linkOf(BIO* bio) { return *static_cast<SocketLink*>(BIO_get_data(bio)); }

// Notes why a send or recv failed; true when calling again later may succeed.
bool noteFailure(SocketLink& link) {
    const LONG reason = link.sockets->Errno();
    if (reason == BSD_EWOULDBLOCK || reason == BSD_EINTR) return true;
    if (reason == BSD_ECONNRESET || reason == BSD_EPIPE || reason == BSD_ECONNABORTED)
        link.peerClosed = true;
    else
        link.socketError = reason;
    return false;
}

int readSocket(BIO* bio, char* buffer, int length) {
    BIO_clear_retry_flags(bio);
    SocketLink& link = linkOf(bio);
    const LONG received = link.sockets->recv(link.socket, buffer, length, 0);
    if (received > 0) {
        if (link.firstBytes.size() < firstBytesKept)
            link.firstBytes.append(buffer, std::min<std::size_t>(firstBytesKept - link.firstBytes.size(), static_cast<std::size_t>(received)));
        return received;
    }
    if (received == 0) {
        link.peerClosed = true;
        return 0;
    }
    if (noteFailure(link)) BIO_set_retry_read(bio);
    return -1;
}

int writeSocket(BIO* bio, const char* bytes, int length) {
    BIO_clear_retry_flags(bio);
    SocketLink& link = linkOf(bio);
    const LONG sent = link.sockets->send(link.socket, bytes, length, 0);
    if (sent >= 0) return sent;
    if (noteFailure(link)) BIO_set_retry_write(bio);
    return -1;
}

long controlSocket(BIO*, int command, long, void*) {
    // Bytes go straight to the socket, so there is never anything to flush.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

const BIO_METHOD* socketBioMethod() {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "bsdsocket");
        if (made) {
            BIO_meth_set_read(made, readSocket);
            BIO_meth_set_write(made, writeSocket);
            BIO_meth_set_ctrl(made, controlSocket);
        }
        return made;
    }();
    return method;
}

}  // namespace

BIO* newSocketBio(SocketLink& link) {
    const BIO_METHOD* method = socketBioMethod();
    BIO* bio = method ? BIO_new(method) : nullptr;
    if (!bio) return nullptr;
    BIO_set_data(bio, &link);
    BIO_set_init(bio, 1);
    return bio;
}
