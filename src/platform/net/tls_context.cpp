// Making and keeping the client contexts: verification always on, TLS 1.2 or newer, reads and writes shaped for non-blocking sockets.
#include "platform/net/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "platform/net/tls.h"

namespace {

// Read-ahead fills this much from one recv, several records at once, so a download costs few
// system calls; records are at most 16 KiB plus their overhead.
constexpr size_t readBufferBytes = 256 * 1024;
// Contexts kept at most: a program trusts one CA file at a time, and a change of it needs a new one.
constexpr size_t keptContexts = 4;

struct FreeSslContext {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using SslContext = std::unique_ptr<SSL_CTX, FreeSslContext>;
struct FreeSslSession {
    void operator()(SSL_SESSION* session) const { SSL_SESSION_free(session); }
};
using SslSession = std::unique_ptr<SSL_SESSION, FreeSslSession>;

// A context and the last session it agreed with each host, which only a connection verified
// against the same trust store may resume.
struct KeptContext {
    SslContext context;
    std::map<std::string, SslSession> sessions;
};

// Never destroyed, like the library's sessions: releaseClientContexts empties it at exit.
std::map<std::string, KeptContext>& keptByTrustStore() {
    static auto& kept = *new std::map<std::string, KeptContext>;
    return kept;
}

// The index of the host name a connection's sessions are kept under, in its SSL's extra data.
int hostNameIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

KeptContext* keptContextOf(SSL_CTX* context) {
    for (auto& [key, kept] : keptByTrustStore())
        if (kept.context.get() == context) return &kept;
    return nullptr;
}

// OpenSSL hands over each session the server offers; the last one for a host is kept.
int keepNewSession(SSL* ssl, SSL_SESSION* session) {
    const auto* hostName = static_cast<const std::string*>(SSL_get_ex_data(ssl, hostNameIndex()));
    KeptContext* kept = keptContextOf(SSL_get_SSL_CTX(ssl));
    if (!hostName || !kept) return 0;
    kept->sessions[*hostName].reset(session);
    return 1;
}

long made = 0;

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// What names one trust store: the CA file as it is now on disk, and the default paths' environment.
std::string trustStoreKey(const std::string& caFile) {
    std::string key = caFile;
    struct stat status {};
    if (!caFile.empty() && ::stat(caFile.c_str(), &status) == 0) {
        for (long long part : {static_cast<long long>(status.st_dev), static_cast<long long>(status.st_ino),
                               static_cast<long long>(status.st_size), static_cast<long long>(status.st_mtim.tv_sec),
                               static_cast<long long>(status.st_mtim.tv_nsec)})
            key += ' ' + std::to_string(part);
    }
    return key + '\n' + environmentValue(X509_get_default_cert_file_env()) + '\n' +
           environmentValue(X509_get_default_cert_dir_env());
}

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
    // The batch's further connections to a server resume the first one's session: a round trip
    // and the server's signature less for each.
    SSL_CTX_set_session_cache_mode(context.get(), SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(context.get(), keepNewSession);
    return context;
}

}  // namespace

SSL_CTX* clientContext(const std::string& caFile, LONG& failure) {
    auto& kept = keptByTrustStore();
    const std::string key = trustStoreKey(caFile);
    if (auto found = kept.find(key); found != kept.end()) return found->second.context.get();
    ++made;
    SslContext context = makeClientContext(caFile, failure);
    ERR_clear_error();
    if (!context) return nullptr;
    if (kept.size() >= keptContexts) kept.erase(kept.begin());
    return kept.emplace(key, KeptContext{std::move(context), {}}).first->second.context.get();
}

void resumeSessionsFor(SSL* ssl, const std::string* hostName) {
    SSL_set_ex_data(ssl, hostNameIndex(), const_cast<std::string*>(hostName));
    KeptContext* kept = keptContextOf(SSL_get_SSL_CTX(ssl));
    if (!kept) return;
    const auto found = kept->sessions.find(*hostName);
    // A session that cannot be resumed any more is simply not offered.
    if (found != kept->sessions.end()) SSL_set_session(ssl, found->second.get());
}

void releaseClientContexts() { keptByTrustStore().clear(); }

long clientContextsMade() { return made; }
