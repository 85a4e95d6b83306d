// The scripted Person and the temporary directories of the window tests.
#include "scripted_person.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

// Plays the user's part for the toolkit: the object registers itself when constructed and sets the
// person to null when destroyed, so it has to live as long as the window loop it drives. Waits,
// requesters and directory requesters each take the front item of their own queue. An empty queue
// fails the test and falls back to closing the windows or declining.
ScriptedPerson::ScriptedPerson() { tkSetPerson(this); }

ScriptedPerson::~ScriptedPerson() { tkSetPerson(nullptr); }

void ScriptedPerson::waitingForInput() {
    if (actions.empty()) {
        // Reported once, though later waits still close whatever is open.
        if (!ranOut) ADD_FAILURE() << "the program waits for input, but the script has no action left";
        ranOut = true;
        for (Object* window : tkOpenWindows()) tkCloseWindow(window);
        return;
    }
    // Taken off the queue before it runs, so an action that leads to another wait finds the next
    // one.
    auto action = std::move(actions.front());
    actions.pop_front();
    action();
}

LONG ScriptedPerson::answerRequester(const std::string& title, const std::string& text, const std::string& gadgets) {
    requesterTexts.push_back(title + "|" + text + "|" + gadgets);
    // The hook runs before the answer is taken, so it may still queue one.
    if (onRequester) onRequester();
    if (requesterAnswers.empty()) {
        ADD_FAILURE() << "unexpected requester: " << text;
        return 0;
    }
    const LONG answer = requesterAnswers.front();
    requesterAnswers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedPerson::chooseDirectory(const std::string& title, const std::string& drawer) {
    directoryTitles.push_back(title);
    if (directories.empty()) {
        ADD_FAILURE() << "unexpected directory requester: " << title;
        return std::nullopt;
    }
    auto chosen = directories.front();
    directories.pop_front();
    return chosen;
}

void ScriptedPerson::polling(Object* windowObject) {
    if (onPolling) onPolling(windowObject);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ravelport-ui-XXXXXX").string();
    // mkdtemp writes the final name into the buffer. On failure path stays empty and the
    // destructor removes nothing.
    if (mkdtemp(pattern.data())) path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

std::string readTextFile(const std::string& path) {
    // A file that cannot be opened gives an empty text, the same as an empty file.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
