// The hook through which the window toolkit keeps its windows alive while the task waits.
#pragma once

#include <cstdint>

// Called by Wait while no awaited signal is raised (block = true: sleep until an event arrives or
// timeoutMs passes) and by Delay (block = false: paint, resize and move events only).
using EventPump = void (*)(bool block, int timeoutMs);
void setEventPump(EventPump pump);
EventPump eventPump();
