// The hook through which a test plays the person at the screen: the toolkit asks it, once it is
// installed, instead of waiting for real input or showing a requester modally.
#pragma once

#include <optional>
#include <string>

#include "platform/toolkit/toolkit.h"

struct InputSeam {
    virtual ~InputSeam() = default;
    // The task waits for input and nothing is queued: act on the windows (press, type, close ...).
    virtual void waitingForInput() = 0;
    // An EasyRequest is up (it is shown, so it can be grabbed); return its result (1 OK ... 0 last).
    virtual LONG answerRequester(const std::string& title, const std::string& text, const std::string& gadgets) = 0;
    // The directory requester of a getfile gadget is up; the chosen drawer, or none for Cancel.
    virtual std::optional<std::string> chooseDirectory(const std::string& title, const std::string& drawer) = 0;
    // A window's input is about to be read (WM_HANDLEINPUT), also inside transfers.
    virtual void polling(Object* windowObject) {}
};

// Installs the seam (null removes it); the toolkit does not own it.
void setInputSeam(InputSeam* seam);
InputSeam* inputSeam();
