// The hook through which the window toolkit keeps its windows alive while the task waits.
#include "platform/exec/event_pump.h"

namespace {
EventPump installedPump = nullptr;
}

void setEventPump(EventPump pump) { installedPump = pump; }

EventPump eventPump() { return installedPump; }
