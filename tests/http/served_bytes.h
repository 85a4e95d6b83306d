// One download job answered with given bytes on loopback, and the checks of what it left: shared by the fuzzer and its regression test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Input layout: byte 0 chooses the job (bit 0: the index, else a file) and the progress call
// that presses Stop (bits 1-7, 0 never); byte 1 the size of every read (bits 0-6, 0: as the bytes
// come) and whether a partial download of the file lies ready to resume (bit 7);
// the rest is what the server sends before it closes the connection. Lookups of any host but
// the repository server fail, so every connection stays on 127.0.0.1. Returns what went wrong,
// or empty: a failed or stopped job leaves the earlier file as it was, no partial file but a
// resumable one with its info, no socket and at most one console line, and a second job that
// follows on the same application record gets its own file whole.
std::string replayServedBytes(const uint8_t* data, size_t size);
