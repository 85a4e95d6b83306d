// The host's TCP sockets behind the socket library, in plain integers so neither side sees the other's headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sockethost {

// Each call that fails returns -1 and leaves the host error, as a BSD number, for lastError().
int lastError();

// family is 4 or 6.
int createStreamSocket(int family = 4);
int setNonBlocking(int fd, bool on);
int connectIPv4(int fd, uint32_t addressNetworkOrder, uint16_t portNetworkOrder);
int connectIPv6(int fd, const uint8_t (&address)[16], uint16_t portNetworkOrder, uint32_t scopeId);
long sendBytes(int fd, const void* bytes, size_t length);
long receiveBytes(int fd, void* buffer, size_t length);
int shutdownSocket(int fd, int how);
int closeSocket(int fd);

// 0 with the host's IPv4 addresses (network order), or the resolver's h_errno value.
int resolveIPv4(const char* name, std::string& officialName, std::vector<uint32_t>& addresses);

// A stream address of a host: family 4 (the first 4 bytes of address) or 6.
struct HostAddress {
    int family = 4;
    uint8_t address[16] = {};
    uint32_t scopeId = 0;
};
// 0 with the host's stream addresses of family 0 (both), 4 or 6 in the order the host's address
// selection prefers (RFC 6724), or the resolver's h_errno value (1 not found, 2 try again, 3 no
// recovery, 4 no address).
int resolveAll(const char* name, int family, std::string& officialName, std::vector<HostAddress>& addresses);

// Bit 1 readable, bit 2 writable (an error or hang-up sets both), 0 after timeoutMs, -1 on failure.
int waitReady(int fd, bool read, bool write, int timeoutMs);
// One descriptor of waitReadyMany: what it waits for, and on return what is ready (bits as waitReady's).
struct ReadyWait {
    int fd = -1;
    bool read = false;
    bool write = false;
    int ready = 0;
};
// waitReady over many descriptors in one poll: the number that are ready, 0 after timeoutMs, -1 on failure.
int waitReadyMany(ReadyWait* waits, size_t count, int timeoutMs);
// Waits until at least count bytes can be read or the peer has stopped sending; false on failure
// or when nothing changes for timeoutMs.
bool waitForBytes(int fd, size_t count, int timeoutMs);

}  // namespace sockethost
