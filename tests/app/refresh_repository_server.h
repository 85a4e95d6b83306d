// A repository web server for the command tests: serves in-memory files over HTTP/1.1 on 127.0.0.1.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RepositoryServer {
public:
    RepositoryServer();  // listens on a free port of 127.0.0.1 at once
    ~RepositoryServer();
    RepositoryServer(const RepositoryServer&) = delete;
    RepositoryServer& operator=(const RepositoryServer&) = delete;

    // "127.0.0.1:port", the form of the server setting.
    std::string address() const;

    // Answers GET /path with 200 and the body (of that Content-Type when one is given); every
    // other path gets 404.
    void serve(const std::string& path, const std::string& body, const std::string& mediaType = "");
    // The same in chunked coding, one chunk, so that the length is known only once the body has arrived.
    void serveChunked(const std::string& path, const std::string& body, const std::string& mediaType = "");
    // Answers GET /path with that status and a short body.
    void answerStatus(const std::string& path, int status);
    // Sends the head and half the body of path, then holds the rest until releaseHeld().
    void holdHalfway(const std::string& path);
    // Sends etag (quotes included) as the ETag of path's answers, so a stopped download of it can be
    // resumed; a request with If-None-Match of that etag is answered 304.
    void tagWithETag(const std::string& path, const std::string& etag);
    // Sends coding as the Content-Encoding of path's answers (the body is sent as given).
    void codeAs(const std::string& path, const std::string& coding);
    void releaseHeld();
    // Once path has been answered, every later request is read and never answered, its connection
    // held open: a server that stopped answering. Trickling, each gets a head and then a byte of
    // its body every 50 ms instead.
    void fallSilentAfter(const std::string& path, bool trickling = false);
    // Once path has been answered, the server stops listening: every later connect is refused.
    void refuseAfter(const std::string& path);

    // The paths requested so far, in order, without the leading '/'.
    std::vector<std::string> requestedPaths() const;

private:
    struct Answer {
        int status = 200;
        std::string body;
        bool held = false;
        std::string mediaType;
        std::string etag;
        bool chunked = false;
        std::string coding;
    };
    void acceptLoop();
    void answer(int client);

    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable heldChanged_;
    bool heldReleased_ = false;
    bool stopping_ = false;
    std::string silentAfter_;
    bool silent_ = false;
    bool trickling_ = false;
    std::string refuseAfter_;
    bool refusing_ = false;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> requested_;
    std::thread thread_;
};
