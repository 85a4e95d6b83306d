// bsdsocket.library on the host: the library record, its "main" interface, and the test seams.
#include "platform/net/socket.h"

#include <cstring>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/exec/event_pump.h"
#include "platform/exec/library_ops.h"
#include "platform/net/socket_host.h"
#include "platform/net/socket_testing.h"

// Implements the bsdsocket.library calls on top of the sockethost functions, and lets tests script
// failures and record calls. The library registers its operations during static initialisation, so
// OpenLibrary leads to one shared library record and GetInterface to the interface inside it. The
// socket methods check the descriptor against the set of open sockets, call the host, and on
// failure store an error number that Errno returns. Name lookups keep a separate host error, which
// is read through SocketBaseTagList. Scripted answers are looked at before the real work, so a
// test can force a failure without any network traffic.
Library* SocketBase = nullptr;
SocketIFace* ISocket = nullptr;

namespace {

// A request for version 4 or lower succeeds; asking for 5 yields null.
constexpr UWORD socketLibraryVersion = 4;
// A split read waits this long for its bytes; a test whose server sends less would hang otherwise.
constexpr int splitReadPatienceMs = 10000;

// What the tests have set up, plus what they observe. The default values interfere with nothing,
// so assigning a fresh Seams is a complete reset of the scripts, the log and the wait counter.
struct Seams {
    bool failOpenLibrary = false;
    bool failGetInterface = false;
    bool failSocket = false;
    std::deque<LONG> resolverAnswers;
    // Maps a host name to the literals getaddrinfo resolves in its place; gethostbyname does not
    // consult it.
    std::map<std::string, std::vector<std::string>> resolvedAs;
    std::deque<LONG> connectAnswers;
    std::deque<LONG> sendAnswers;
    // Upper bounds for coming recv calls, used from the front.
    std::deque<LONG> readSizes;
    bool recordCalls = false;
    std::vector<std::string> callLog;
    long waitCount = 0;
};

// The state behind the library: its record, its one interface, both error numbers, the descriptors
// it has handed out and the storage of the last gethostbyname answer.
struct SocketLibrary {
    Library library;
    SocketIFace interface;
    // Kept apart from lastHostErrno: failWith sets this one, the two lookups set the other, and
    // neither success nor failure of one kind touches the other.
    LONG lastErrno = 0;
    LONG lastHostErrno = 0;
    std::set<LONG> openSockets;
    // The host entry of the last lookup, kept here because the library owns it.
    std::string hostName;
    // addressList points into this vector, so it must be filled completely before those pointers
    // are taken.
    std::vector<ULONG> addresses;
    std::vector<STRPTR> addressList;
    STRPTR noAliases[1] = {nullptr};
    hostent entry;
};

// A function-local static is built on first use, so it exists even when another static initialiser
// gets here early.
Seams& seams() {
    static Seams instance;
    return instance;
}

// Built on first use like the seams. The record holds no pointers into itself at this point;
// gethostbyname sets those later, on the final instance.
SocketLibrary& socketLibrary() {
    static SocketLibrary instance = [] {
        SocketLibrary made;
        made.library.lib_Name = "bsdsocket.library";
        made.library.lib_Version = socketLibraryVersion;
        return made;
    }();
    return instance;
}

// Recording is off by default, so the log does not grow unless a test asks for it.
void logCall(const std::string& line) {
    if (seams().recordCalls) seams().callLog.push_back(line);
}

// Returns -1 so that a method can record the error and fail in one return statement.
LONG failWith(LONG bsdError) {
    socketLibrary().lastErrno = bsdError;
    return -1;
}

// Has to run directly after the failing host call, before another host call can replace the error
// it reads.
LONG failFromHost() { return failWith(sockethost::lastError()); }

bool isOpenSocket(LONG s) { return socketLibrary().openSockets.count(s) != 0; }

// Takes the next scripted answer of a seam into answer; false when the script is used up.
bool takeAnswer(std::deque<LONG>& answers, LONG& answer) {
    // An empty script and a scripted 0 have the same effect on the callers: both let the real call
    // go ahead. With connect answers {36, 0}, the first connect fails with BSD_EINPROGRESS, the
    // second reaches the host, and so do later ones.
    if (answers.empty()) return false;
    answer = answers.front();
    answers.pop_front();
    return true;
}

// Every successful open raises the count and must be matched by a close, since the sockets left
// over are closed when it returns to 0.
Library* openSocketLibrary(ULONG version) {
    if (seams().failOpenLibrary || version > socketLibraryVersion) return nullptr;
    SocketLibrary& library = socketLibrary();
    ++library.library.lib_OpenCnt;
    return &library.library;
}

void closeSocketLibrary(Library* base) {
    SocketLibrary& library = socketLibrary();
    // A foreign pointer or a surplus close is ignored; without the zero check the unsigned count
    // would wrap to 65535.
    if (base != &library.library || library.library.lib_OpenCnt == 0) return;
    logCall("CloseLibrary");
    // After two opens the first close takes the count from 2 to 1 and returns here, leaving the
    // sockets open for the other user.
    if (--library.library.lib_OpenCnt > 0) return;
    // Like the real library, closing it for the last time closes the sockets left open.
    for (LONG s : library.openSockets) sockethost::closeSocket(s);
    library.openSockets.clear();
}

// The base must be this library's own record; the name and version checks and the reference count
// are left to handOutMainInterface.
Interface* getSocketInterface(Library* base, CONST_STRPTR name, ULONG version) {
    SocketLibrary& library = socketLibrary();
    if (seams().failGetInterface || base != &library.library) return nullptr;
    return handOutMainInterface(base, library.interface, name, version);
}

void dropSocketInterface(Interface* interface) {
    SocketLibrary& library = socketLibrary();
    // Checked before logging, so a drop that has no matching reference leaves no trace in the call
    // log.
    if (interface != &library.interface || library.interface.Data_RefCount == 0) return;
    logCall("DropInterface");
    takeBackMainInterface(library.interface, interface);
}

// Has static storage because registerLibrary requires the operations to live as long as the
// program.
const LibraryOps bsdSocketLibrary{"bsdsocket.library", openSocketLibrary, closeSocketLibrary, getSocketInterface,
                                  dropSocketInterface};
// The library is there as soon as the program is: OpenLibrary finds it by name.
[[maybe_unused]] const bool bsdSocketLibraryRegistered = (registerLibrary(bsdSocketLibrary), true);

}  // namespace

// ---- The interface ---------------------------------------------------------------------------

LONG SocketIFace::socket(LONG domain, LONG type, LONG protocol) {
    logCall("socket");
    // Lets a test act out a full descriptor table without opening many sockets.
    if (seams().failSocket) return failWith(BSD_EMFILE);
    if (domain != AF_INET && domain != AF_INET6) return failWith(BSD_EAFNOSUPPORT);
    if (type != SOCK_STREAM || protocol != 0) return failWith(43);  // EPROTONOSUPPORT
    const int fd = sockethost::createStreamSocket(domain == AF_INET6 ? 6 : 4);
    if (fd < 0) return failFromHost();
    // From here on the descriptor passes isOpenSocket; one that did not come from this method is
    // refused with BSD_EBADF.
    socketLibrary().openSockets.insert(fd);
    return fd;
}

// Takes a scripted error first, even for a bad descriptor, then validates the arguments and hands
// address and port to the host in the byte order the caller stored them.
LONG SocketIFace::connect(LONG s, const sockaddr* name, LONG nameLength) {
    logCall("connect");
    LONG scripted = 0;
    if (takeAnswer(seams().connectAnswers, scripted) && scripted != 0) return failWith(scripted);
    if (!isOpenSocket(s)) return failWith(BSD_EBADF);
    // The family may be read only once the record is known to hold at least the 16 bytes of an
    // IPv4 address. An IPv6 address needs 28, so an AF_INET6 record of length 20 passes here and
    // fails at the next size check.
    if (!name || nameLength < static_cast<LONG>(sizeof(sockaddr_in))) return failWith(BSD_EINVAL);
    if (name->sa_family == AF_INET6) {
        if (nameLength < static_cast<LONG>(sizeof(sockaddr_in6))) return failWith(BSD_EINVAL);
        const auto* address = reinterpret_cast<const sockaddr_in6*>(name);
        uint8_t bytes[16];
        std::memcpy(bytes, address->sin6_addr.s6_addr, sizeof bytes);
        if (sockethost::connectIPv6(s, bytes, address->sin6_port, address->sin6_scope_id) < 0) return failFromHost();
        return 0;
    }
    const auto* address = reinterpret_cast<const sockaddr_in*>(name);
    if (address->sin_family != AF_INET) return failWith(BSD_EAFNOSUPPORT);
    if (sockethost::connectIPv4(s, address->sin_addr.s_addr, address->sin_port) < 0) return failFromHost();
    return 0;
}

// A scripted error is returned before anything is sent. The result may be less than length, so the
// caller has to send the rest itself.
LONG SocketIFace::send(LONG s, CONST_APTR message, LONG length, LONG flags) {
    LONG scripted = 0;
    if (takeAnswer(seams().sendAnswers, scripted) && scripted != 0) return failWith(scripted);
    if (!isOpenSocket(s)) return failWith(BSD_EBADF);
    if (length < 0) return failWith(BSD_EINVAL);
    const long sent = sockethost::sendBytes(s, message, static_cast<size_t>(length));
    return sent < 0 ? failFromHost() : static_cast<LONG>(sent);
}

// With read sizes scripted, cuts the read down to the front size and waits for that many bytes, so
// that a test sees the same pieces however the network delivers them. With size 3 and a length of
// 10, it waits for 3 bytes and receives at most 3.
LONG SocketIFace::recv(LONG s, APTR buffer, LONG length, LONG flags) {
    if (!isOpenSocket(s)) return failWith(BSD_EBADF);
    if (length < 0) return failWith(BSD_EINVAL);
    size_t wanted = static_cast<size_t>(length);
    if (!seams().readSizes.empty()) {
        const size_t split = static_cast<size_t>(seams().readSizes.front());
        if (split < wanted) wanted = split;
        if (!sockethost::waitForBytes(s, wanted, splitReadPatienceMs)) return failWith(BSD_EWOULDBLOCK);
    }
    const long received = sockethost::receiveBytes(s, buffer, wanted);
    if (received < 0) return failFromHost();
    // A size is used up only by a read that delivered data; an error or a closed peer leaves it in
    // place. A caller asking for 2 bytes under a size of 3 still consumes the whole entry.
    if (received > 0 && !seams().readSizes.empty()) seams().readSizes.pop_front();
    return static_cast<LONG>(received);
}

LONG SocketIFace::shutdown(LONG s, LONG how) {
    logCall("shutdown " + std::to_string(how));
    if (!isOpenSocket(s)) return failWith(BSD_EBADF);
    if (how < 0 || how > 2) return failWith(BSD_EINVAL);
    return sockethost::shutdownSocket(s, how) < 0 ? failFromHost() : 0;
}

LONG SocketIFace::CloseSocket(LONG s) {
    logCall("CloseSocket");
    if (!isOpenSocket(s)) return failWith(BSD_EBADF);
    // Forgotten before the host closes it, so the descriptor counts as closed even when the host
    // reports an error, and closing the library will not close that number again.
    socketLibrary().openSockets.erase(s);
    return sockethost::closeSocket(s) < 0 ? failFromHost() : 0;
}

LONG SocketIFace::IoctlSocket(LONG s, ULONG request, char* argp) {
    if (!isOpenSocket(s)) return failWith(BSD_EBADF);
    if (request != FIONBIO || !argp) return failWith(BSD_EINVAL);
    LONG value = 0;
    // Copied bytewise because argp is a char pointer and need not be aligned for a LONG.
    std::memcpy(&value, argp, sizeof value);
    logCall("IoctlSocket FIONBIO " + std::to_string(value));
    return sockethost::setNonBlocking(s, value != 0) < 0 ? failFromHost() : 0;
}

// Builds the answer in the library's own storage, so each successful lookup overwrites the
// previous one. Failures return null and put the reason in lastHostErrno, not in Errno.
hostent* SocketIFace::gethostbyname(CONST_STRPTR name) {
    SocketLibrary& library = socketLibrary();
    LONG scripted = 0;
    if (takeAnswer(seams().resolverAnswers, scripted) && scripted != 0) {
        library.lastHostErrno = scripted;
        return nullptr;
    }
    if (!name) {
        library.lastHostErrno = HOST_NOT_FOUND;
        return nullptr;
    }
    std::vector<uint32_t> found;
    std::string official;
    const int result = sockethost::resolveIPv4(name, official, found);
    if (result != 0) {
        library.lastHostErrno = result;
        return nullptr;
    }
    library.hostName = official;
    library.addresses.assign(found.begin(), found.end());
    library.addressList.clear();
    // Taken by reference: the list must hold the addresses of the vector's elements, not of a loop
    // copy.
    for (ULONG& address : library.addresses) library.addressList.push_back(reinterpret_cast<STRPTR>(&address));
    library.addressList.push_back(nullptr);
    library.entry.h_name = library.hostName.data();
    library.entry.h_aliases = library.noAliases;
    library.entry.h_addrtype = AF_INET;
    library.entry.h_length = 4;
    library.entry.h_addr_list = library.addressList.data();
    library.lastHostErrno = 0;
    return &library.entry;
}

namespace {

// Translates by name because the two numberings clash: NO_DATA is 4, which as a getaddrinfo result
// would mean EAI_FAIL. HOST_NOT_FOUND and unlisted values become EAI_NONAME.
LONG addressInfoResultOf(LONG hostError) {
    switch (hostError) {
    case TRY_AGAIN: return EAI_AGAIN;
    case NO_RECOVERY: return EAI_FAIL;
    case NO_DATA: return EAI_NODATA;
    default: return EAI_NONAME;
    }
}

// One getaddrinfo answer in a single block: the entries, their addresses and the canonical name.
struct AddressInfoBlock {
    // Sized once and never grown afterwards, since ai_next and the caller's list pointer refer to
    // its elements.
    std::vector<addrinfo> entries;
    std::vector<sockaddr_in> ipv4;
    std::vector<sockaddr_in6> ipv6;
    std::string canonicalName;
};

// Owns the answers until freeaddrinfo. Holding them by unique_ptr keeps each block in place when
// this vector grows or shrinks; a short canonicalName may store its text inside the string object,
// so moving the block would break ai_canonname.
std::vector<std::unique_ptr<AddressInfoBlock>>& addressInfoBlocks() {
    static std::vector<std::unique_ptr<AddressInfoBlock>> blocks;
    return blocks;
}

}  // namespace

// Resolves through the aliases or the host, then builds a linked list whose addresses lie in a
// block owned by the library. The service name is ignored and the ports stay 0, so the caller
// fills them in before connecting. Failures are returned as EAI_ values and do not change Errno.
LONG SocketIFace::getaddrinfo(CONST_STRPTR hostName, CONST_STRPTR, const addrinfo* hints, addrinfo** result) {
    if (result) *result = nullptr;
    LONG scripted = 0;
    if (takeAnswer(seams().resolverAnswers, scripted) && scripted != 0) {
        socketLibrary().lastHostErrno = scripted;
        return addressInfoResultOf(scripted);
    }
    if (!hostName || !result) return EAI_NONAME;
    const LONG family = hints ? hints->ai_family : AF_UNSPEC;
    if (family != AF_UNSPEC && family != AF_INET && family != AF_INET6) return EAI_FAMILY;
    std::vector<sockethost::HostAddress> found;
    auto block = std::make_unique<AddressInfoBlock>();
    const int hostFamily = family == AF_INET ? 4 : family == AF_INET6 ? 6 : 0;
    int hostError = 0;
    if (const auto alias = seams().resolvedAs.find(hostName); alias != seams().resolvedAs.end()) {
        for (const std::string& literal : alias->second) {
            std::vector<sockethost::HostAddress> some;
            // A literal that does not resolve, for instance because it is of the other family, is
            // skipped; the lookup fails only if none yields an address.
            if (sockethost::resolveAll(literal.c_str(), hostFamily, block->canonicalName, some) == 0)
                found.insert(found.end(), some.begin(), some.end());
        }
        // Replaces the name that resolving the literals left behind, so the caller sees the host
        // it asked for.
        block->canonicalName = hostName;
        hostError = found.empty() ? HOST_NOT_FOUND : 0;
    } else {
        hostError = sockethost::resolveAll(hostName, hostFamily, block->canonicalName, found);
    }
    if (hostError != 0) {
        socketLibrary().lastHostErrno = hostError;
        return addressInfoResultOf(hostError);
    }
    // Reserved first, so that the entries may point into the vectors.
    block->entries.resize(found.size());
    block->ipv4.reserve(found.size());
    block->ipv6.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        // The entries keep the order of found although the addresses go to two vectors: for IPv6,
        // IPv4, IPv6 they point at ipv6[0], ipv4[0] and ipv6[1].
        addrinfo& entry = block->entries[i];
        entry.ai_socktype = SOCK_STREAM;
        if (found[i].family == 6) {
            sockaddr_in6& address = block->ipv6.emplace_back();
            address.sin6_len = sizeof address;
            address.sin6_family = AF_INET6;
            std::memcpy(address.sin6_addr.s6_addr, found[i].address, 16);
            address.sin6_scope_id = found[i].scopeId;
            entry.ai_family = AF_INET6;
            entry.ai_addrlen = sizeof address;
            entry.ai_addr = reinterpret_cast<sockaddr*>(&address);
        } else {
            sockaddr_in& address = block->ipv4.emplace_back();
            address.sin_len = sizeof address;
            address.sin_family = AF_INET;
            std::memcpy(&address.sin_addr.s_addr, found[i].address, 4);
            entry.ai_family = AF_INET;
            entry.ai_addrlen = sizeof address;
            entry.ai_addr = reinterpret_cast<sockaddr*>(&address);
        }
        entry.ai_next = i + 1 < found.size() ? &block->entries[i + 1] : nullptr;
    }
    block->entries.front().ai_canonname = block->canonicalName.data();
    *result = block->entries.data();
    addressInfoBlocks().push_back(std::move(block));
    return 0;
}

// Recognises a list by the address of its first entry, so the pointer must be the one getaddrinfo
// returned; any other is ignored. Erasing the block frees entries, addresses and name together.
void SocketIFace::freeaddrinfo(addrinfo* list) {
    if (!list) return;
    auto& blocks = addressInfoBlocks();
    for (auto block = blocks.begin(); block != blocks.end(); ++block)
        if ((*block)->entries.data() == list) {
            blocks.erase(block);
            return;
        }
}

LONG SocketIFace::Errno() { return socketLibrary().lastErrno; }

// Handles the tags in order and stops at the first one that is unknown or has a null target. If
// the second of three tags is unknown, the result is 2: the first value has been written and the
// third tag is not looked at.
ULONG SocketIFace::SocketBaseTagList(const TagItem* tags) {
    ULONG position = 0;
    for (const TagItem* tag = tags; tag && tag->ti_Tag != TAG_DONE; ++tag) {
        ++position;
        LONG* target = reinterpret_cast<LONG*>(tag->ti_Data);
        if (tag->ti_Tag == SBTM_GETREF(SBTC_HERRNO) && target)
            *target = socketLibrary().lastHostErrno;
        else if (tag->ti_Tag == SBTM_GETREF(SBTC_ERRNO) && target)
            *target = socketLibrary().lastErrno;
        else
            return position;
    }
    return 0;
}

LONG SocketIFace::WaitSocket(LONG s, ULONG events, LONG milliseconds) {
    // Counted before the checks, so waits that fail are included.
    ++seams().waitCount;
    if (!isOpenSocket(s)) return failWith(BSD_EBADF);
    // The windows are redrawn before the wait, as during a Delay.
    if (EventPump pump = eventPump()) pump(false, 0);
    // A negative time is turned into 0, an immediate poll, instead of reaching the host as it is.
    const int ready = sockethost::waitReady(s, (events & SOCKET_WAIT_READ) != 0, (events & SOCKET_WAIT_WRITE) != 0,
                                            milliseconds < 0 ? 0 : milliseconds);
    if (ready < 0) return failFromHost();
    // The mask drops events the caller did not ask for: if the host reports 3 and only
    // SOCKET_WAIT_READ was requested, the result is 1.
    return static_cast<LONG>(static_cast<ULONG>(ready) & events);
}

// Checks and translates all entries before waiting, so one closed socket fails the whole call and
// leaves every ready field as it was. A count of 0 is accepted even with a null pointer.
LONG SocketIFace::WaitSelect(SocketWaitEntry* entries, LONG count, LONG milliseconds) {
    ++seams().waitCount;
    if (count < 0 || (count > 0 && !entries)) return failWith(BSD_EINVAL);
    std::vector<sockethost::ReadyWait> waits(static_cast<size_t>(count));
    for (LONG i = 0; i < count; ++i) {
        if (!isOpenSocket(entries[i].socket)) return failWith(BSD_EBADF);
        waits[i].fd = entries[i].socket;
        waits[i].read = (entries[i].events & SOCKET_WAIT_READ) != 0;
        waits[i].write = (entries[i].events & SOCKET_WAIT_WRITE) != 0;
    }
    if (EventPump pump = eventPump()) pump(false, 0);
    const int ready = sockethost::waitReadyMany(waits.data(), waits.size(), milliseconds < 0 ? 0 : milliseconds);
    if (ready < 0) return failFromHost();
    LONG readyEntries = 0;
    for (LONG i = 0; i < count; ++i) {
        entries[i].ready = static_cast<ULONG>(waits[i].ready) & entries[i].events;
        // Counts entries, not events: a socket ready for both reading and writing adds 1.
        if (entries[i].ready != 0) ++readyEntries;
    }
    return readyEntries;
}

// ---- Test seams ------------------------------------------------------------------------------

void socketTestingReset() { seams() = Seams{}; }
// Affects later opens; a library that is already open stays usable.
void socketTestingFailOpenLibrary(bool on) { seams().failOpenLibrary = on; }
void socketTestingFailGetInterface(bool on) { seams().failGetInterface = on; }
void socketTestingFailSocket(bool on) { seams().failSocket = on; }
// Replaces what was left of an earlier script. Both lookup methods draw from this one queue, one
// answer per call.
void socketTestingScriptResolver(std::vector<LONG> hostErrors) {
    seams().resolverAnswers.assign(hostErrors.begin(), hostErrors.end());
}
void socketTestingResolveAs(const std::string& name, std::vector<std::string> literals) {
    // An empty list removes the alias, so the name goes to the host's resolver again.
    if (literals.empty())
        seams().resolvedAs.erase(name);
    else
        seams().resolvedAs[name] = std::move(literals);
}
void socketTestingScriptConnect(std::vector<LONG> connectErrors) {
    seams().connectAnswers.assign(connectErrors.begin(), connectErrors.end());
}
void socketTestingScriptSend(std::vector<LONG> sendErrors) {
    seams().sendAnswers.assign(sendErrors.begin(), sendErrors.end());
}
void socketTestingSplitReads(std::vector<LONG> sizes) { seams().readSizes.assign(sizes.begin(), sizes.end()); }
// Clears the log when switching off as well as on, so a test has to fetch it before it stops
// recording.
void socketTestingRecordCalls(bool on) {
    seams().recordCalls = on;
    seams().callLog.clear();
}
std::vector<std::string> socketTestingCallLog() { return seams().callLog; }
long socketTestingWaitCount() { return seams().waitCount; }
// Reads the library's state, not the seams, so socketTestingReset does not change it.
long socketTestingOpenSockets() { return static_cast<long>(socketLibrary().openSockets.size()); }
long socketTestingLibraryOpenCount() { return socketLibrary().library.lib_OpenCnt; }
