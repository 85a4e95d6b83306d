// A forwarding HTTP proxy on 127.0.0.1 for the transfer tests: absolute-form GETs and CONNECT
// tunnels, each relayed to the loopback port the request names; it records every request head.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TestProxy {
public:
    // refuseWith: a status line ("407 Proxy Authentication Required") to answer every request with.
    explicit TestProxy(std::string refuseWith = std::string());
    ~TestProxy();
    TestProxy(const TestProxy&) = delete;
    TestProxy& operator=(const TestProxy&) = delete;

    unsigned short port() const;
    // The head of each request so far, in order.
    std::vector<std::string> requests() const;

private:
    struct State;
    std::unique_ptr<State> state;
};
