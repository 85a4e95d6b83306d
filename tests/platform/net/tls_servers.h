// Test certificates made with the openssl command, and nginx serving a directory over TLS with one of them.
#pragma once

#include <cstddef>
#include <string>
#include <thread>

#include "server_process.h"

// A server's certificate (PEM) and its private key.
struct ServerCertificate {
    std::string certificateFile;
    std::string keyFile;
};

// Everything made in one directory: a test CA and server certificates signed by it or by itself.
struct TestCertificates {
    std::string caFile;                 // the test CA, which no system trusts
    std::string caDirectory;            // the test CA alone under its hash name, as SSL_CERT_DIR wants it
    ServerCertificate good;             // for localhost and 127.0.0.1, valid now
    ServerCertificate expired;          // for localhost and 127.0.0.1, valid only in 2020
    ServerCertificate notYetValid;      // for localhost and 127.0.0.1, valid only from 2090
    ServerCertificate otherHost;        // for other.example alone, valid now
    ServerCertificate selfSigned;       // for localhost and 127.0.0.1, signed by its own key
    std::string error;                  // why they could not be made, or empty
};

// Makes the certificates into directory (created when missing) with the openssl command.
TestCertificates makeTestCertificates(const std::string& directory);

struct TlsNginxSettings {
    std::string root;                    // the directory served at /
    std::string workDirectory;           // nginx's configuration, logs and temporary files
    ServerCertificate certificate;
    std::string protocols = "TLSv1.2 TLSv1.3";
    bool plainHttp = false;              // also answer plain HTTP on plainPort()
    // More lines inside "server { }", e.g. locations; $tls_port and $plain_port hold the ports,
    // so "return 301 https://localhost:$tls_port/x;" sends a plain request over to TLS.
    std::string serverDirectives;
};

// nginx with TLS on a free loopback port until it is destroyed.
class TlsNginx {
public:
    explicit TlsNginx(const TlsNginxSettings& settings);
    unsigned short port() const { return server.port(); }
    unsigned short plainPort() const { return plainListenPort; }
    // Why the server is not running, or empty.
    const std::string& error() const { return server.error(); }

private:
    ServerProcess server;
    unsigned short plainListenPort = 0;
};

// A loopback port that forwards a connection to serverPort, but what the server sends only up to
// bytesToClient bytes; then it closes both sides as a failing network would (no close_notify
// reaches the client). It serves one connection and gives up after 20 s without one.
class CuttingRelay {
public:
    CuttingRelay(unsigned short serverPort, size_t bytesToClient);
    ~CuttingRelay();
    CuttingRelay(const CuttingRelay&) = delete;
    CuttingRelay& operator=(const CuttingRelay&) = delete;
    unsigned short port() const { return listenPort; }

private:
    void run();
    void forward(int client, int server);
    size_t limit;
    unsigned short target;
    int listener = -1;
    unsigned short listenPort = 0;
    std::thread worker;
};
