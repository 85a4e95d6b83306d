// The hook through which the window toolkit shows the console's text in a window of its own.
#pragma once

#include <cstddef>

// Receives every text written to the console while stdout is not a terminal, as it is written.
using ConsoleSink = void (*)(const char* bytes, std::size_t count);
// Installs the sink (null removes it); the console keeps writing to stdout as well.
void setConsoleSink(ConsoleSink sink);
