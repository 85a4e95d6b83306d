// Helpers of the toolkit tests: a scripted person, disposing window objects, and row lists.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/toolkit_testing.h"

// A person whose actions are set by each test; without actions it does nothing.
struct ScriptedPerson : Person {
    std::function<void()> onWaiting;
    std::function<LONG(const std::string&, const std::string&, const std::string&)> onRequester;
    std::function<std::optional<std::string>(const std::string&, const std::string&)> onDirectory;
    std::vector<Object*> polled;
    int waits = 0;

    void waitingForInput() override {
        ++waits;
        if (onWaiting) onWaiting();
    }
    LONG answerRequester(const std::string& title, const std::string& text, const std::string& gadgets) override {
        return onRequester ? onRequester(title, text, gadgets) : 0;
    }
    std::optional<std::string> chooseDirectory(const std::string& title, const std::string& drawer) override {
        return onDirectory ? onDirectory(title, drawer) : std::nullopt;
    }
    void polling(Object* windowObject) override { polled.push_back(windowObject); }
};

// Sets a person for the length of a test.
struct PersonAtScreen {
    explicit PersonAtScreen(Person& person) { tkSetPerson(&person); }
    ~PersonAtScreen() { tkSetPerson(nullptr); }
};

struct ObjectDisposer {
    void operator()(Object* object) const { DisposeObject(object); }
};
using OwnedObject = std::unique_ptr<Object, ObjectDisposer>;

// A list header whose list-browser nodes are freed with it.
struct RowList {
    List list;
    RowList() { NewList(&list); }
    ~RowList() {
        while (Node* node = RemHead(&list)) FreeListBrowserNode(node);
    }
    RowList(const RowList&) = delete;
    RowList& operator=(const RowList&) = delete;

    Node* add(LONG generation, const char* text, ULONG flags = 0) {
        Node* node = AllocListBrowserNode(1, {{LBNA_Generation, generation},
                                              {LBNA_Flags, flags},
                                              {LBNCA_CopyText, true},
                                              {LBNCA_Text, text}});
        AddTail(&list, node);
        return node;
    }
};

// Drains a window object's queue into its results.
inline std::vector<ULONG> takeAllInput(Object* windowObject, std::vector<UWORD>* codes = nullptr) {
    std::vector<ULONG> results;
    UWORD code = 0;
    for (ULONG result; (result = RA_HandleInput(windowObject, &code)) != WMHI_LASTMSG;) {
        results.push_back(result);
        if (codes) codes->push_back(code);
    }
    return results;
}

inline ULONG signalMaskOf(Object* windowObject) {
    uintptr_t mask = 0;
    GetAttr(WINDOW_SigMask, windowObject, &mask);
    return static_cast<ULONG>(mask);
}

inline std::string attributeText(Object* object, ULONG attribute) {
    uintptr_t text = 0;
    GetAttr(attribute, object, &text);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// A fresh home directory for the length of a test (HOME points at it), removed afterwards.
struct TempHome {
    std::string path;
    std::string saved;
    TempHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ravel-home-XXXXXX").string();
        path = mkdtemp(pattern.data()) ? pattern : std::string();
        if (const char* home = std::getenv("HOME")) saved = home;
        setenv("HOME", path.c_str(), 1);
    }
    ~TempHome() {
        setenv("HOME", saved.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
};

// Where the tests leave the pictures they grab.
inline std::string grabPath(const std::string& name) { return std::string(RAVEL_TOOLKIT_SHOTS) + "/" + name; }
