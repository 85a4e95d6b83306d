// The TLS library (tls.library): TLS client sessions on connected sockets of the socket library, through its interface ITls.
#pragma once

#include "platform/exec/library.h"
#include "platform/net/socket.h"

// How a program uses it, on a socket that connect() has connected:
//
//   TlsBase = OpenLibrary("tls.library", 1);
//   ITls = static_cast<TlsIFace*>(GetInterface(TlsBase, "main", 1, nullptr));
//   TlsSession* session = ITls->StartSession(s, "example.org", tags);
//   while (ITls->Handshake(session) == -1 && ITls->Errno() == TLSERR_WOULDBLOCK)
//       ITls->WaitSession(session, 100);          // check Stop here, then try again
//   ... Send and Recv the same way: -1 with TLSERR_WOULDBLOCK means "wait, then call again" ...
//   ITls->EndSession(session);                    // before shutdown() and CloseSocket()
//   DropInterface(ITls); CloseLibrary(TlsBase);
//
// The peer's certificate is verified during the handshake against the system's trust store
// (OpenSSL's default paths, so SSL_CERT_FILE and SSL_CERT_DIR apply) plus the TLS_CAFile, and
// against the host name; a session whose verification failed can only be ended. TLS 1.2 is the
// oldest protocol spoken. No call but WaitSession waits, and WaitSession no longer than asked.

// ---- Tags of StartSession --------------------------------------------------------------------

// CONST_STRPTR: a PEM file of further certificate authorities to trust beside the system's
// (a private mirror's own CA); null or "" for none.
constexpr Tag TLS_CAFile = TAG_USER + 0x7c0001;

// ---- Error numbers of Errno() ----------------------------------------------------------------

// Nothing can be done until the socket is ready: WaitSession, then make the same call again.
constexpr LONG TLSERR_WOULDBLOCK = 1;
// The certificate's chain does not lead to a trusted authority.
constexpr LONG TLSERR_NOT_TRUSTED = 2;
// The certificate is valid but names neither the host name nor the address the session was started for.
constexpr LONG TLSERR_OTHER_HOST = 3;
// The certificate has expired or is not yet valid.
constexpr LONG TLSERR_EXPIRED = 4;
// The server presented a self-signed certificate that is not trusted.
constexpr LONG TLSERR_SELF_SIGNED = 5;
// The handshake or a record broke the protocol, the peer sent an alert, or no cipher is common
// to both sides; ErrorText() says which.
constexpr LONG TLSERR_HANDSHAKE = 6;
// The peer closed or reset the connection without ending the session first: what arrived may be cut off.
constexpr LONG TLSERR_CLOSED = 7;
// The socket failed otherwise; ISocket->Errno() names why.
constexpr LONG TLSERR_SOCKET = 8;
// The TLS_CAFile cannot be read or holds no certificate.
constexpr LONG TLSERR_CA_FILE = 9;
// A session could not be made (out of memory, or the library cannot set up the protocol).
constexpr LONG TLSERR_NO_MEMORY = 10;
// A null or ended session, a descriptor that is not an open socket, no host name, or a length below 1.
constexpr LONG TLSERR_BAD_ARGUMENT = 11;
// The server offers only a protocol older than TLS 1.2 (it sent a protocol_version alert, or such a hello).
constexpr LONG TLSERR_PROTOCOL_VERSION = 12;
// What the server sent is no TLS at all: a plain HTTP answer, or bytes of another protocol.
constexpr LONG TLSERR_NOT_TLS = 13;

// One TLS session on one socket; opaque, made by StartSession and released by EndSession.
struct TlsSession;

// ---- The interface ---------------------------------------------------------------------------

// The "main" interface, version 1, of tls.library. Calls fail with -1 (or null) and leave the
// reason in Errno(). A failure other than TLSERR_WOULDBLOCK is final: every later call on that
// session fails with the same number. Opening the library opens bsdsocket.library for its own
// use; closing it for the last time ends the sessions left (their sockets stay open).
struct TlsIFace : Interface {
    // A new session on the connected socket s for hostName: sent as the server name indication
    // unless it is an IPv4 or IPv6 address, and the name (or address) the certificate must be
    // for. The socket stays the caller's; it is made non-blocking (FIONBIO) if it was not. Null
    // with TLSERR_BAD_ARGUMENT, TLSERR_CA_FILE or TLSERR_NO_MEMORY. A trust store is read by the
    // first session that needs it and kept for later ones: read again only when the TLS_CAFile
    // changes on disk or SSL_CERT_FILE or SSL_CERT_DIR name other places.
    TlsSession* StartSession(LONG s, CONST_STRPTR hostName, const TagItem* tags);
    // 0 once the handshake is done and the certificate verified; -1 with TLSERR_WOULDBLOCK while
    // it is under way, or with the reason it failed (TLSERR_NOT_TRUSTED ... TLSERR_SOCKET).
    LONG Handshake(TlsSession* session);
    // Bytes taken from message (at least 1, perhaps fewer than length), making the handshake
    // first when it is not done; -1 with TLSERR_WOULDBLOCK (call again with the same bytes), or
    // with the reason it failed (TLSERR_CLOSED when the peer has ended the session).
    LONG Send(TlsSession* session, CONST_APTR message, LONG length);
    // Bytes received, as many as are there up to length; 0 when the peer has ended the session
    // in order (close_notify), and again on every later call; -1 with TLSERR_WOULDBLOCK when
    // nothing is there, TLSERR_CLOSED when the connection ended without close_notify, or another
    // failure. Making the handshake first when it is not done.
    LONG Recv(TlsSession* session, APTR buffer, LONG length);
    // Waits at most milliseconds until the call that last returned TLSERR_WOULDBLOCK can make
    // progress (the session knows whether it waits to read or to write); at once when decrypted
    // bytes are waiting. The ready SOCKET_WAIT_* events, 0 after the time, -1 on a failed session
    // or socket. The windows are redrawn meanwhile, as in WaitSocket.
    LONG WaitSession(TlsSession* session, LONG milliseconds);
    // What WaitSession would wait for, for a wait over many sockets at once: the SOCKET_WAIT_*
    // events of the session's socket, or 0 when the session can make progress at once (decrypted
    // bytes are waiting, or the peer has ended it); -1 on a failed session.
    LONG SessionEvents(TlsSession* session);
    // Ends the session: sends close_notify when the handshake was done and nothing failed
    // (without waiting for the peer's), then releases it; null is allowed. 0 when close_notify
    // went out, -1 (with the reason) when it could not; the session is released either way.
    LONG EndSession(TlsSession* session);
    // The error number of the last call that failed.
    LONG Errno();
    // OpenSSL's words for the reason of the last call that failed ("sslv3 alert handshake
    // failure"); "" when it gave none. Valid until the next call.
    CONST_STRPTR ErrorText();
};

// The TLS library and its interface while a connection has them open; null otherwise.
extern Library* TlsBase;
extern TlsIFace* ITls;
