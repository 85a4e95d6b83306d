// Fuzz target: any bytes served to a download job on loopback leave the earlier file, no partial file and no socket.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "served_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault = replayServedBytes(data, size);
    if (fault.empty()) return 0;
    std::fprintf(stderr, "violated: %s\n", fault.c_str());
    std::abort();
}
