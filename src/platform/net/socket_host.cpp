// The host side of the socket library: Linux sockets, poll and getaddrinfo, errno mapped to BSD numbers.
#include "platform/net/socket_host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sockethost {
namespace {

// Only fail() writes this and no call resets it to 0, so it means something only right after a
// call has returned -1. It is one value for the whole process, not one per thread.
int lastBsdError = 0;

int toBsdError(int hostError) {
    switch (hostError) {
    // EAGAIN needs its own case although it is below 35: Linux has it at 11, which the default
    // would pass through unchanged, and 11 is EDEADLK on BSD.
    case EAGAIN: return 35;
    case EINPROGRESS: return 36;
    case EALREADY: return 37;
    case ENOTSOCK: return 38;
    case EDESTADDRREQ: return 39;
    case EMSGSIZE: return 40;
    case EPROTOTYPE: return 41;
    case ENOPROTOOPT: return 42;
    case EPROTONOSUPPORT: return 43;
    case ESOCKTNOSUPPORT: return 44;
    case EOPNOTSUPP: return 45;
    case EPFNOSUPPORT: return 46;
    case EAFNOSUPPORT: return 47;
    case EADDRINUSE: return 48;
    case EADDRNOTAVAIL: return 49;
    case ENETDOWN: return 50;
    case ENETUNREACH: return 51;
    case ENETRESET: return 52;
    case ECONNABORTED: return 53;
    case ECONNRESET: return 54;
    case ENOBUFS: return 55;
    case EISCONN: return 56;
    case ENOTCONN: return 57;
    case ESHUTDOWN: return 58;
    case ETOOMANYREFS: return 59;
    case ETIMEDOUT: return 60;
    case ECONNREFUSED: return 61;
    case ELOOP: return 62;
    case ENAMETOOLONG: return 63;
    case EHOSTDOWN: return 64;
    case EHOSTUNREACH: return 65;
    // 1 to 34 agree on both systems; another unmapped number could alias one the program acts on
    // (Linux EDEADLK is 35, BSD's EWOULDBLOCK), so it becomes EINVAL.
    default: return hostError < 35 ? hostError : 22;
    }
}

// Must run directly after the failed system call, before anything else can change errno. Returning
// -1 lets callers report the error and leave in one statement.
int fail() {
    lastBsdError = toBsdError(errno);
    return -1;
}

}  // namespace

int lastError() { return lastBsdError; }

int createStreamSocket(int family) {
    // Any family other than 6 gives an IPv4 socket. SOCK_CLOEXEC keeps the descriptor from leaking
    // into a program started with exec.
    const int fd = ::socket(family == 6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd < 0 ? fail() : fd;
}

int setNonBlocking(int fd, bool on) {
    // F_SETFL replaces the whole set of status flags, so the current ones are read first and only
    // O_NONBLOCK is changed.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return fail();
    if (::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0) return fail();
    return 0;
}

// Address and port go in as they come, already in network order; converting them here would swap
// them twice. On a non-blocking socket a connect under way returns -1 with lastError() 36
// (EINPROGRESS), and waitReady for writing tells when it has settled.
int connectIPv4(int fd, uint32_t addressNetworkOrder, uint16_t portNetworkOrder) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = portNetworkOrder;
    address.sin_addr.s_addr = addressNetworkOrder;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) return fail();
    return 0;
}

int connectIPv6(int fd, const uint8_t (&address)[16], uint16_t portNetworkOrder, uint32_t scopeId) {
    sockaddr_in6 host{};
    host.sin6_family = AF_INET6;
    host.sin6_port = portNetworkOrder;
    host.sin6_scope_id = scopeId;
    // The parameter is a reference to an array, so sizeof gives 16; with a plain pointer it would
    // give the pointer's size.
    std::memcpy(&host.sin6_addr, address, sizeof address);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&host), sizeof host) < 0) return fail();
    return 0;
}

long sendBytes(int fd, const void* bytes, size_t length) {
    // MSG_NOSIGNAL: a server that has gone away must give EPIPE, not end the process.
    const ssize_t sent = ::send(fd, bytes, length, MSG_NOSIGNAL);
    return sent < 0 ? fail() : static_cast<long>(sent);
}

// For a length above 0, a result of 0 means the peer has finished sending. An empty non-blocking
// socket gives -1 with lastError() 35 instead.
long receiveBytes(int fd, void* buffer, size_t length) {
    const ssize_t received = ::recv(fd, buffer, length, 0);
    return received < 0 ? fail() : static_cast<long>(received);
}

int shutdownSocket(int fd, int how) {
    const int hostHow = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
    return ::shutdown(fd, hostHow) < 0 ? fail() : 0;
}

// Linux releases the descriptor even when close reports an error such as EINTR, so a failed call
// must not be repeated: the number may already belong to another file.
int closeSocket(int fd) { return ::close(fd) < 0 ? fail() : 0; }

namespace {

int hostErrorOf(int resolverResult) {
    switch (resolverResult) {
    case EAI_AGAIN: return 2;
    case EAI_FAIL: return 3;
#ifdef EAI_NODATA
    case EAI_NODATA: return 4;
#endif
    case EAI_ADDRFAMILY: return 4;
    default: return 1;
    }
}

}  // namespace

int resolveAll(const char* name, int family, std::string& officialName, std::vector<HostAddress>& addresses) {
    addrinfo hints{};
    hints.ai_family = family == 4 ? AF_INET : family == 6 ? AF_INET6 : AF_UNSPEC;
    // Without a socket type getaddrinfo lists the same address once for each type, and the result
    // would hold duplicates.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(name, nullptr, &hints, &found);
    // On this path the caller's name and addresses keep their old contents, and there is no list
    // to free.
    if (result != 0) return hostErrorOf(result);
    addresses.clear();
    // The canonical name belongs to the resolver's list, so it is copied before freeaddrinfo.
    officialName = found->ai_canonname ? found->ai_canonname : name;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        HostAddress address;
        if (entry->ai_family == AF_INET) {
            std::memcpy(address.address, &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, 4);
        } else if (entry->ai_family == AF_INET6) {
            const auto* host = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
            address.family = 6;
            std::memcpy(address.address, &host->sin6_addr, 16);
            address.scopeId = host->sin6_scope_id;
        } else {
            continue;
        }
        addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    return addresses.empty() ? 4 : 0;
}

int resolveIPv4(const char* name, std::string& officialName, std::vector<uint32_t>& addresses) {
    std::vector<HostAddress> found;
    const int result = resolveAll(name, 4, officialName, found);
    if (result != 0) return result;
    addresses.clear();
    for (const HostAddress& address : found) {
        uint32_t networkOrder = 0;
        std::memcpy(&networkOrder, address.address, 4);
        addresses.push_back(networkOrder);
    }
    return 0;
}

int waitReady(int fd, bool read, bool write, int timeoutMs) {
    pollfd entry{fd, static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0)), 0};
    for (;;) {
        const int result = ::poll(&entry, 1, timeoutMs);
        if (result < 0 && errno == EINTR) continue;
        if (result < 0) return fail();
        if (result == 0) return 0;
        // poll reports these conditions even when not asked for. Answering 3 sends the caller on
        // to its read or write, where the actual error can surface.
        if (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) return 3;
        return ((entry.revents & POLLIN) ? 1 : 0) | ((entry.revents & POLLOUT) ? 2 : 0);
    }
}

// The result counts descriptors and is no bit mask; the bits are in each ready field, which is
// also rewritten (to 0) after a timeout but left alone on failure. poll ignores a negative fd, so
// an entry with the default -1 is never ready.
int waitReadyMany(ReadyWait* waits, size_t count, int timeoutMs) {
    std::vector<pollfd> entries(count);
    for (size_t i = 0; i < count; ++i)
        entries[i] = pollfd{waits[i].fd, static_cast<short>((waits[i].read ? POLLIN : 0) | (waits[i].write ? POLLOUT : 0)), 0};
    int result;
    do {
        result = ::poll(entries.data(), static_cast<nfds_t>(count), timeoutMs);
    } while (result < 0 && errno == EINTR);
    if (result < 0) return fail();
    for (size_t i = 0; i < count; ++i) {
        const short events = entries[i].revents;
        waits[i].ready = (events & (POLLERR | POLLHUP | POLLNVAL)) ? 3 : ((events & POLLIN) ? 1 : 0) | ((events & POLLOUT) ? 2 : 0);
    }
    return result;
}

bool waitForBytes(int fd, size_t count, int timeoutMs) {
    // With the low-water mark at count, poll reports the socket readable only once count bytes
    // are there, or the peer has stopped sending.
    int mark = static_cast<int>(count);
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &mark, sizeof mark) < 0) return false;
    // POLLRDHUP ends the wait when the peer stops sending before count bytes have arrived.
    pollfd entry{fd, POLLIN | POLLRDHUP, 0};
    int result;
    do {
        result = ::poll(&entry, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    // Back to the default of 1 on success, timeout and failure alike; a mark left at count would
    // make later polls on this socket sleep through smaller arrivals.
    mark = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &mark, sizeof mark);
    // Failures here do not pass through fail(), so lastError() says nothing about them.
    return result > 0;
}

}  // namespace sockethost
