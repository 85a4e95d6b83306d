// The socket library (bsdsocket.library): BSD socket calls made through its interface ISocket.
#pragma once

#include "platform/dos/dos.h"
#include "platform/exec/library.h"

// ---- Addresses and host entries (BSD 4.4 layout) ---------------------------------------------

constexpr LONG AF_UNSPEC = 0;
constexpr LONG AF_INET = 2;
constexpr LONG AF_INET6 = 28;
constexpr LONG SOCK_STREAM = 1;

struct in_addr {
    ULONG s_addr = 0;  // network byte order
};

struct sockaddr {
    UBYTE sa_len = 0;
    UBYTE sa_family = 0;
    char sa_data[14] = {};
};

struct sockaddr_in {
    UBYTE sin_len = 0;
    UBYTE sin_family = 0;
    UWORD sin_port = 0;  // network byte order
    in_addr sin_addr;
    char sin_zero[8] = {};
};
static_assert(sizeof(sockaddr_in) == 16, "the BSD 4.4 IPv4 address record is 16 bytes");

struct in6_addr {
    UBYTE s6_addr[16] = {};
};

struct sockaddr_in6 {
    UBYTE sin6_len = 0;
    UBYTE sin6_family = 0;
    UWORD sin6_port = 0;  // network byte order
    ULONG sin6_flowinfo = 0;
    in6_addr sin6_addr;
    ULONG sin6_scope_id = 0;
};
static_assert(sizeof(sockaddr_in6) == 28, "the BSD 4.4 IPv6 address record is 28 bytes");

// One address of a getaddrinfo answer; the list and everything it points at belong to it until
// freeaddrinfo.
struct addrinfo {
    LONG ai_flags = 0;
    LONG ai_family = 0;
    LONG ai_socktype = 0;
    LONG ai_protocol = 0;
    ULONG ai_addrlen = 0;
    STRPTR ai_canonname = nullptr;
    sockaddr* ai_addr = nullptr;
    addrinfo* ai_next = nullptr;
};

struct hostent {
    STRPTR h_name = nullptr;
    STRPTR* h_aliases = nullptr;
    LONG h_addrtype = 0;
    LONG h_length = 0;
    STRPTR* h_addr_list = nullptr;  // null-terminated; each entry h_length bytes in network order
};

// ---- Error numbers ---------------------------------------------------------------------------

// The BSD values of Errno(); the host's own errno macros have other values, hence the prefix.
constexpr LONG BSD_EINTR = 4;
constexpr LONG BSD_EBADF = 9;
constexpr LONG BSD_ENOMEM = 12;
constexpr LONG BSD_EACCES = 13;
constexpr LONG BSD_EFAULT = 14;
constexpr LONG BSD_EINVAL = 22;
constexpr LONG BSD_EMFILE = 24;
constexpr LONG BSD_EPIPE = 32;
constexpr LONG BSD_EWOULDBLOCK = 35;
constexpr LONG BSD_EINPROGRESS = 36;
constexpr LONG BSD_EALREADY = 37;
constexpr LONG BSD_ENOTSOCK = 38;
constexpr LONG BSD_EAFNOSUPPORT = 47;
constexpr LONG BSD_EADDRINUSE = 48;
constexpr LONG BSD_EADDRNOTAVAIL = 49;
constexpr LONG BSD_ENETDOWN = 50;
constexpr LONG BSD_ENETUNREACH = 51;
constexpr LONG BSD_ECONNABORTED = 53;
constexpr LONG BSD_ECONNRESET = 54;
constexpr LONG BSD_ENOBUFS = 55;
constexpr LONG BSD_EISCONN = 56;
constexpr LONG BSD_ENOTCONN = 57;
constexpr LONG BSD_ETIMEDOUT = 60;
constexpr LONG BSD_ECONNREFUSED = 61;
constexpr LONG BSD_EHOSTDOWN = 64;
constexpr LONG BSD_EHOSTUNREACH = 65;

// h_errno values of the resolver.
constexpr LONG HOST_NOT_FOUND = 1;
constexpr LONG TRY_AGAIN = 2;
constexpr LONG NO_RECOVERY = 3;
constexpr LONG NO_DATA = 4;

// getaddrinfo's results, as BSD numbers them.
constexpr LONG EAI_AGAIN = 2;
constexpr LONG EAI_FAIL = 4;
constexpr LONG EAI_FAMILY = 5;
constexpr LONG EAI_MEMORY = 6;
constexpr LONG EAI_NODATA = 7;
constexpr LONG EAI_NONAME = 8;

// ---- Controls and tags -----------------------------------------------------------------------

constexpr ULONG FIONBIO = 0x8004667e;  // IoctlSocket: argp points at a LONG, nonzero = non-blocking

constexpr ULONG SBTC_ERRNO = 6;
constexpr ULONG SBTC_HERRNO = 7;
// SocketBaseTagList: the tag's data points at a LONG that receives the value of code.
constexpr Tag SBTM_GETREF(ULONG code) { return TAG_USER | 0x8000 | (code << 1); }

// WaitSocket's event bits.
constexpr ULONG SOCKET_WAIT_READ = 1;
constexpr ULONG SOCKET_WAIT_WRITE = 2;

// One socket of a WaitSelect: the events waited for, and on return the ready ones.
struct SocketWaitEntry {
    LONG socket = -1;
    ULONG events = 0;
    ULONG ready = 0;
};

// ---- The interface ---------------------------------------------------------------------------

// The "main" interface, version 1, of bsdsocket.library. Calls fail with -1 (or null) and leave
// the reason in Errno(); every socket is that of the task that made it.
struct SocketIFace : Interface {
    // A new socket descriptor of AF_INET or AF_INET6, or -1.
    LONG socket(LONG domain, LONG type, LONG protocol);
    // 0 when connected; -1 with BSD_EINPROGRESS, BSD_EALREADY or BSD_EISCONN while a
    // non-blocking connection is under way or made, or with the error that ended it.
    LONG connect(LONG s, const sockaddr* name, LONG nameLength);
    // Bytes sent, or -1 (BSD_EWOULDBLOCK when a non-blocking socket's buffer is full).
    LONG send(LONG s, CONST_APTR message, LONG length, LONG flags);
    // Bytes received, 0 when the peer has closed, or -1 (BSD_EWOULDBLOCK when nothing is there).
    LONG recv(LONG s, APTR buffer, LONG length, LONG flags);
    // 0, or -1; how is 0 (receiving), 1 (sending) or 2 (both).
    LONG shutdown(LONG s, LONG how);
    // 0, or -1 for a descriptor that is not an open socket.
    LONG CloseSocket(LONG s);
    // 0, or -1 for an unknown request.
    LONG IoctlSocket(LONG s, ULONG request, char* argp);
    // The host's entry, owned by the library until the next lookup; null with h_errno set.
    hostent* gethostbyname(CONST_STRPTR name);
    // 0 with every stream address of the host (hints->ai_family AF_UNSPEC, AF_INET or AF_INET6)
    // in the order the host's address selection prefers, or an EAI_ value and no list.
    LONG getaddrinfo(CONST_STRPTR hostName, CONST_STRPTR serviceName, const addrinfo* hints, addrinfo** result);
    // Frees a list that getaddrinfo made; null is allowed.
    void freeaddrinfo(addrinfo* list);
    // The error number of the last call that failed.
    LONG Errno();
    // Answers each SBTM_GETREF tag; 0, or the 1-based position of the first tag not understood.
    ULONG SocketBaseTagList(const TagItem* tags);
    // Waits at most milliseconds until the socket is ready for one of the events; the ready
    // events (an error or a closed peer counts as both), 0 after the time, -1 on failure.
    // Not a BSD call: the bounded wait behind every "wait 0.1 s and retry".
    LONG WaitSocket(LONG s, ULONG events, LONG milliseconds);
    // WaitSocket over count sockets at once: waits at most milliseconds until one of them is
    // ready for one of its events, and sets each entry's ready events; the number of entries with
    // ready events, 0 after the time, -1 on failure (BSD_EBADF for a socket that is not open).
    // Not a BSD call: the one readiness wait of many transfers on the one task.
    LONG WaitSelect(SocketWaitEntry* entries, LONG count, LONG milliseconds);
};

// The socket library and its interface while a connection has them open; null otherwise.
extern Library* SocketBase;
extern SocketIFace* ISocket;
