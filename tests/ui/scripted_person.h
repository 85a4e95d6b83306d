// A Person for window tests: acts from a script whenever the program waits, answers requesters.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/toolkit_testing.h"

struct ScriptedPerson : Person {
    std::deque<std::function<void()>> actions;            // one per wait for input
    std::deque<LONG> requesterAnswers;                     // one per EasyRequest
    std::deque<std::optional<std::string>> directories;   // one per directory requester
    std::vector<std::string> requesterTexts;               // every requester shown, as "title|text|gadgets"
    std::vector<std::string> directoryTitles;              // every directory requester shown
    std::function<void(Object*)> onPolling;                // called before each WM_HANDLEINPUT
    std::function<void()> onRequester;                     // called while each EasyRequest is up
    bool ranOut = false;                                   // the program waited with no action left

    ScriptedPerson();
    ~ScriptedPerson() override;
    ScriptedPerson(const ScriptedPerson&) = delete;
    ScriptedPerson& operator=(const ScriptedPerson&) = delete;

    // When the script has run out the person closes every open window, so the program ends.
    void waitingForInput() override;
    LONG answerRequester(const std::string& title, const std::string& text, const std::string& gadgets) override;
    std::optional<std::string> chooseDirectory(const std::string& title, const std::string& drawer) override;
    void polling(Object* windowObject) override;
};

// A fresh empty directory below the system's temporary directory, removed with its contents.
struct TempDir {
    std::string path;  // without a trailing '/'
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

std::string readTextFile(const std::string& path);
