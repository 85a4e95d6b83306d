// Ownership of an HttpConnection, closed before it is freed; the application record keeps one between jobs.
#pragma once

#include <memory>

struct HttpConnection;

// The release travels with the pointer, so that a record holding one needs no link to the HTTP
// transfer; newConnection (http_connection.h) makes owned connections.
struct HttpConnectionRelease {
    void (*release)(HttpConnection*) = nullptr;
    void operator()(HttpConnection* connection) const { release(connection); }
};
using OwnedConnection = std::unique_ptr<HttpConnection, HttpConnectionRelease>;
