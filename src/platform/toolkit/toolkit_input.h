// The input queue of each window object, the signals that announce it, and the event pump that
// keeps the windows alive while the task waits.
#pragma once

#include "platform/toolkit/input_seam.h"

struct WindowObject;

// One queued input message: a WM_HANDLEINPUT result and its code, or a wheel turn for the hook.
struct InputMessage {
    ULONG result = WMHI_LASTMSG;
    UWORD code = 0;
    IntuiWheelData wheel;
    bool isWheel = false;
    ULONG listEvent = 0;  // a list's release: LBRE_NORMAL or LBRE_DOUBLECLICK, handed to it when taken
};

// Appends a message to the window object's queue and raises its signal; nothing else runs. A
// locked window drops it: what a person does to a locked window never happens.
void queueInput(WindowObject& window, const InputMessage& message);
// WM_HANDLEINPUT: the next message (wheel turns go to the window's hook on the way).
ULONG handleInput(WindowObject& window, UWORD* code);

// The pump that Wait and Delay call (see event_pump.h).
void pumpToolkitEvents(bool block, int timeoutMs);
// Processes whatever Qt has pending, without waiting.
void processPendingEvents();
