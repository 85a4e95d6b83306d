// tls.library on OpenSSL: the library record, its "main" interface, the sessions, and the test seams.
#include "platform/net/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/exec/library_ops.h"
#include "platform/net/tls_context.h"
#include "platform/net/tls_failure.h"
#include "platform/net/tls_socket_bio.h"
#include "platform/net/tls_testing.h"

Library* TlsBase = nullptr;
TlsIFace* ITls = nullptr;

struct FreeSsl {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

struct TlsSession {
    SocketLink link;
    std::string hostName;  // before ssl, which refers to it until it is freed
    std::unique_ptr<SSL, FreeSsl> ssl;
    ULONG waitsFor = SOCKET_WAIT_WRITE;  // the client speaks first
    // The last call used up what the socket had; bytes OpenSSL still holds are an unfinished record.
    bool starved = false;
    bool ended = false;  // the peer's close_notify has arrived
    LONG failure = 0;
    std::string failureText;  // OpenSSL's reason for the failure, when it gave one
};

namespace {

constexpr UWORD tlsLibraryVersion = 1;

struct Seams {
    bool failOpenLibrary = false;
    bool failGetInterface = false;
    long contextsMadeBefore = 0;
    long resumedHandshakes = 0;
};

struct TlsLibrary {
    Library library;
    TlsIFace interface;
    LONG lastErrno = 0;
    std::string lastErrorText;
    Library* socketBase = nullptr;
    SocketIFace* sockets = nullptr;
    std::unordered_map<TlsSession*, std::unique_ptr<TlsSession>> sessions;
};

Seams& seams() {
    static Seams instance;
    return instance;
}

// Never destroyed: its sessions are released at exit before OpenSSL's own state, which a
// destructor running after OpenSSL's clean-up could not do.
TlsLibrary& tlsLibrary() {
    static TlsLibrary& instance = *[] {
        auto* made = new TlsLibrary;
        made->library.lib_Name = "tls.library";
        made->library.lib_Version = tlsLibraryVersion;
        return made;
    }();
    return instance;
}

LONG failWith(LONG reason, const std::string& text = std::string()) {
    tlsLibrary().lastErrno = reason;
    tlsLibrary().lastErrorText = text;
    return -1;
}

// The session's failure from now on: every later call reports it.
LONG failSession(TlsSession& session, LONG reason) {
    session.failure = reason;
    return failWith(reason, session.failureText);
}

// What a handshake that OpenSSL gave up on met, by the reason of its first queued error.
LONG handshakeFailure(TlsSession& session) {
    const unsigned long queued = ERR_peek_error();
    const int reason = ERR_GET_REASON(queued);
    if (reason == SSL_R_TLSV1_ALERT_PROTOCOL_VERSION || reason == SSL_R_UNSUPPORTED_PROTOCOL)
        return TLSERR_PROTOCOL_VERSION;
    if (reason == SSL_R_WRONG_VERSION_NUMBER || session.link.firstBytes.rfind("HTTP/", 0) == 0) return TLSERR_NOT_TLS;
    if (session.link.peerClosed) return TLSERR_CLOSED;
    if (session.link.socketError != 0) return TLSERR_SOCKET;
    const char* words = queued != 0 ? ERR_reason_error_string(queued) : nullptr;
    session.failureText = words ? words : "";
    return TLSERR_HANDSHAKE;
}

TlsSession* knownSession(TlsSession* session) {
    auto& sessions = tlsLibrary().sessions;
    return session && sessions.count(session) ? session : nullptr;
}

std::string caFileOf(const TagItem* tags) {
    for (const TagItem* tag = tags; tag && tag->ti_Tag != TAG_DONE; ++tag) {
        if (tag->ti_Tag == TLS_CAFile && tag->ti_Data) return reinterpret_cast<CONST_STRPTR>(tag->ti_Data);
    }
    return "";
}

// Names what the certificate must be for: an address is checked as one and never sent as a server name.
bool setPeerName(SSL* ssl, CONST_STRPTR hostName) {
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (X509_VERIFY_PARAM_set1_ip_asc(param, hostName) == 1) return true;
    return SSL_set_tlsext_host_name(ssl, hostName) == 1 && X509_VERIFY_PARAM_set1_host(param, hostName, 0) == 1;
}

// The reason of a TLS call that failed with SSL_get_error's error; TLSERR_WOULDBLOCK notes what to wait for.
LONG reasonOf(TlsSession& session, int error) {
    session.starved = false;
    switch (error) {
    case SSL_ERROR_WANT_READ:
        session.waitsFor = SOCKET_WAIT_READ;
        session.starved = true;
        return TLSERR_WOULDBLOCK;
    case SSL_ERROR_WANT_WRITE:
        session.waitsFor = SOCKET_WAIT_WRITE;
        return TLSERR_WOULDBLOCK;
    case SSL_ERROR_ZERO_RETURN: return TLSERR_CLOSED;
    default: break;
    }
    const long verifyResult = SSL_get_verify_result(session.ssl.get());
    if (verifyResult != X509_V_OK) return certificateFailure(verifyResult);
    if (!SSL_is_init_finished(session.ssl.get())) return handshakeFailure(session);
    if (session.link.peerClosed) return TLSERR_CLOSED;
    if (session.link.socketError != 0) return TLSERR_SOCKET;
    return TLSERR_HANDSHAKE;
}

// The checks every call on a session begins with; 0 when the call may go on.
LONG refusal(TlsSession* session, LONG length = 1) {
    if (!knownSession(session) || length < 1) return TLSERR_BAD_ARGUMENT;
    return session->failure;
}

// OpenSSL frees its own state at exit; what the library still holds must go before that.
void releaseAtExit() {
    tlsLibrary().sessions.clear();
    releaseClientContexts();
}

// Sets OpenSSL up, and after it the release at exit, which therefore runs before OpenSSL's own.
bool initialiseOpenSsl() {
    static const bool initialised = OPENSSL_init_ssl(0, nullptr) == 1 && std::atexit(releaseAtExit) == 0;
    return initialised;
}

Library* openTlsLibrary(ULONG version) {
    if (seams().failOpenLibrary || version > tlsLibraryVersion || !initialiseOpenSsl()) return nullptr;
    TlsLibrary& library = tlsLibrary();
    if (library.library.lib_OpenCnt == 0) {
        library.socketBase = OpenLibrary("bsdsocket.library", 0);
        library.sockets =
            static_cast<SocketIFace*>(library.socketBase ? GetInterface(library.socketBase, "main", 1, nullptr) : nullptr);
        if (!library.sockets) {
            CloseLibrary(library.socketBase);
            library.socketBase = nullptr;
            return nullptr;
        }
    }
    ++library.library.lib_OpenCnt;
    return &library.library;
}

void closeTlsLibrary(Library* base) {
    TlsLibrary& library = tlsLibrary();
    if (base != &library.library || library.library.lib_OpenCnt == 0) return;
    if (--library.library.lib_OpenCnt > 0) return;
    library.sessions.clear();
    DropInterface(library.sockets);
    library.sockets = nullptr;
    CloseLibrary(library.socketBase);
    library.socketBase = nullptr;
}

Interface* getTlsInterface(Library* base, CONST_STRPTR name, ULONG version) {
    TlsLibrary& library = tlsLibrary();
    if (seams().failGetInterface || base != &library.library) return nullptr;
    return handOutMainInterface(base, library.interface, name, version);
}

void dropTlsInterface(Interface* interface) { takeBackMainInterface(tlsLibrary().interface, interface); }

const LibraryOps tlsLibraryOps{"tls.library", openTlsLibrary, closeTlsLibrary, getTlsInterface, dropTlsInterface};
// The library is there as soon as the program is: OpenLibrary finds it by name.
[[maybe_unused]] const bool tlsLibraryRegistered = (registerLibrary(tlsLibraryOps), true);

}  // namespace

// ---- The interface ---------------------------------------------------------------------------

TlsSession* TlsIFace::StartSession(LONG s, CONST_STRPTR hostName, const TagItem* tags) {
    TlsLibrary& library = tlsLibrary();
    // No later call may block, whatever the caller did; and a descriptor that is not an open socket fails here.
    LONG nonBlocking = 1;
    if (!library.sockets || !hostName || !*hostName ||
        library.sockets->IoctlSocket(s, FIONBIO, reinterpret_cast<char*>(&nonBlocking)) != 0) {
        failWith(TLSERR_BAD_ARGUMENT);
        return nullptr;
    }
    LONG failure = TLSERR_NO_MEMORY;
    SSL_CTX* context = clientContext(caFileOf(tags), failure);
    if (!context) {
        failWith(failure);
        return nullptr;
    }
    auto session = std::make_unique<TlsSession>();
    session->link.sockets = library.sockets;
    session->link.socket = s;
    session->ssl.reset(SSL_new(context));
    BIO* bio = session->ssl ? newSocketBio(session->link) : nullptr;
    if (!bio) {
        ERR_clear_error();
        failWith(TLSERR_NO_MEMORY);
        return nullptr;
    }
    SSL_set_bio(session->ssl.get(), bio, bio);
    SSL_set_connect_state(session->ssl.get());
    if (!setPeerName(session->ssl.get(), hostName)) {
        ERR_clear_error();
        failWith(TLSERR_BAD_ARGUMENT);
        return nullptr;
    }
    session->hostName = hostName;
    resumeSessionsFor(session->ssl.get(), &session->hostName);
    TlsSession* handle = session.get();
    library.sessions.emplace(handle, std::move(session));
    return handle;
}

LONG TlsIFace::Handshake(TlsSession* session) {
    if (const LONG refused = refusal(session)) return failWith(refused);
    ERR_clear_error();
    const int result = SSL_do_handshake(session->ssl.get());
    if (result == 1) {
        if (SSL_session_reused(session->ssl.get())) ++seams().resumedHandshakes;
        return 0;
    }
    const LONG reason = reasonOf(*session, SSL_get_error(session->ssl.get(), result));
    ERR_clear_error();
    return reason == TLSERR_WOULDBLOCK ? failWith(reason) : failSession(*session, reason);
}

LONG TlsIFace::Send(TlsSession* session, CONST_APTR message, LONG length) {
    if (const LONG refused = refusal(session, message ? length : 0)) return failWith(refused);
    ERR_clear_error();
    const int result = SSL_write(session->ssl.get(), message, length);
    if (result > 0) return result;
    const LONG reason = reasonOf(*session, SSL_get_error(session->ssl.get(), result));
    ERR_clear_error();
    return reason == TLSERR_WOULDBLOCK ? failWith(reason) : failSession(*session, reason);
}

LONG TlsIFace::Recv(TlsSession* session, APTR buffer, LONG length) {
    if (const LONG refused = refusal(session, buffer ? length : 0)) return failWith(refused);
    if (session->ended) return 0;
    char* bytes = static_cast<char*>(buffer);
    LONG received = 0;
    // One read returns one record; the records already read ahead are handed out in the same call.
    while (received < length) {
        ERR_clear_error();
        const int result = SSL_read(session->ssl.get(), bytes + received, length - received);
        if (result > 0) {
            received += result;
            session->starved = false;
            if (!SSL_has_pending(session->ssl.get())) break;
            continue;
        }
        const int error = SSL_get_error(session->ssl.get(), result);
        const LONG reason = reasonOf(*session, error);
        ERR_clear_error();
        if (error == SSL_ERROR_ZERO_RETURN) {
            session->ended = true;
            return received;
        }
        if (reason == TLSERR_WOULDBLOCK) return received > 0 ? received : failWith(reason);
        // The bytes already taken are handed out; the failure comes with the next call.
        session->failure = reason;
        return received > 0 ? received : failWith(reason);
    }
    return received;
}

LONG TlsIFace::SessionEvents(TlsSession* session) {
    if (const LONG refused = refusal(session)) return failWith(refused);
    SSL* ssl = session->ssl.get();
    if (session->ended || SSL_pending(ssl) > 0 || (!session->starved && SSL_has_pending(ssl))) return 0;
    return static_cast<LONG>(session->waitsFor);
}

LONG TlsIFace::WaitSession(TlsSession* session, LONG milliseconds) {
    const LONG events = SessionEvents(session);
    if (events < 0) return events;
    if (events == 0) return SOCKET_WAIT_READ;
    const LONG ready = session->link.sockets->WaitSocket(session->link.socket, static_cast<ULONG>(events), milliseconds);
    if (ready < 0) {
        session->link.socketError = session->link.sockets->Errno();
        return failSession(*session, TLSERR_SOCKET);
    }
    return ready;
}

LONG TlsIFace::EndSession(TlsSession* session) {
    if (!session) return 0;
    if (!knownSession(session)) return failWith(TLSERR_BAD_ARGUMENT);
    LONG outcome = 0;
    if (session->failure != 0) {
        outcome = failWith(session->failure);
    } else if (!SSL_is_init_finished(session->ssl.get())) {
        outcome = failWith(TLSERR_HANDSHAKE);
    } else {
        ERR_clear_error();
        const int result = SSL_shutdown(session->ssl.get());
        if (result < 0) outcome = failWith(reasonOf(*session, SSL_get_error(session->ssl.get(), result)));
        ERR_clear_error();
    }
    tlsLibrary().sessions.erase(session);
    return outcome;
}

LONG TlsIFace::Errno() { return tlsLibrary().lastErrno; }

CONST_STRPTR TlsIFace::ErrorText() { return tlsLibrary().lastErrorText.c_str(); }

// ---- Test seams ------------------------------------------------------------------------------

void tlsTestingReset() {
    seams() = Seams{};
    seams().contextsMadeBefore = clientContextsMade();
}
void tlsTestingFailOpenLibrary(bool on) { seams().failOpenLibrary = on; }
void tlsTestingFailGetInterface(bool on) { seams().failGetInterface = on; }
long tlsTestingOpenSessions() { return static_cast<long>(tlsLibrary().sessions.size()); }
long tlsTestingLibraryOpenCount() { return tlsLibrary().library.lib_OpenCnt; }
long tlsTestingTrustStoreLoads() { return clientContextsMade() - seams().contextsMadeBefore; }
long tlsTestingResumedHandshakes() { return seams().resumedHandshakes; }
