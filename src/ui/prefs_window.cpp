// The preferences window and its event loop; Save normalises and writes the settings.
#include "ui/prefs_window.h"

#include <string>

#include "ui/dialog_window.h"

namespace {

constexpr LONG prefsWindowWidth = 400;

Object* makeButton(CONST_STRPTR text, PrefsGadgetId id) {
    return NewObject(BUTTON_CLASS, {{GA_ID, id}, {GA_Text, text}, {GA_RelVerify, true}});
}

Object* makeLabel(CONST_STRPTR text) { return NewObject(LABEL_CLASS, {{LABEL_Text, text}}); }

std::string gadgetText(Object* gadget, ULONG attribute) {
    uintptr_t text = 0;
    GetAttr(attribute, gadget, &text);
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

void save(PrefsWindow& prefsWindow) {
    Prefs& prefs = *prefsWindow.prefs;
    const std::string path = gadgetText(prefsWindow.pathGadget, GETFILE_Drawer);
    if (!path.empty()) prefs.mirrorPath = normaliseDirPath(path);
    const std::string server = gadgetText(prefsWindow.serverGadget, STRINGA_TextVal);
    if (server.empty())
        prefs.server.reset();
    else
        prefs.server = server;
    prefs.saved = true;
    writePrefs(prefs);
}

}  // namespace

void openPrefsWindow(PrefsWindow& prefsWindow, Prefs& prefs) {
    prefsWindow = PrefsWindow{};
    prefsWindow.ok = true;
    prefsWindow.prefs = &prefs;

    const std::string drawer = prefs.mirrorPath.value_or("");
    const std::string server = prefs.server.value_or("");
    prefsWindow.pathGadget = NewObject(GETFILE_CLASS, {
        {GA_ID, PREFS_PATH},
        {GA_RelVerify, true},
        {GETFILE_TitleText, "Please select the local Ravelport directory"},
        {GETFILE_DrawersOnly, true},
        {GETFILE_Drawer, drawer.c_str()},
    });
    prefsWindow.serverGadget = NewObject(STRING_CLASS, {
        {GA_ID, PREFS_SERVER},
        {GA_RelVerify, true},
        {STRINGA_TextVal, server.c_str()},
    });
    Object* buttons = NewObject(LAYOUT_CLASS, {
        {LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ},
        {LAYOUT_EvenSize, true},
        {LAYOUT_HorizAlignment, LALIGN_CENTER},
        {LAYOUT_AddChild, makeButton("Save", PREFS_SAVE)},
        {CHILD_WeightedWidth, 0},
        {LAYOUT_AddChild, makeButton("Cancel", PREFS_CANCEL)},
        {CHILD_WeightedWidth, 0},
    });
    Object* layout = NewObject(LAYOUT_CLASS, {
        {LAYOUT_Orientation, LAYOUT_ORIENT_VERT},
        {LAYOUT_AddChild, prefsWindow.pathGadget},
        {CHILD_WeightedHeight, 0},
        {CHILD_Label, makeLabel("Ravelport Path:")},
        {LAYOUT_AddChild, prefsWindow.serverGadget},
        {CHILD_WeightedHeight, 0},
        {CHILD_Label, makeLabel("Server:")},
        {LAYOUT_AddChild, buttons},
        {CHILD_WeightedHeight, 0},
    });
    prefsWindow.windowObject = newDialogWindow("Prefs", prefsWindowWidth, layout);
    if (!prefsWindow.windowObject) {
        prefsWindow.ok = false;
        return;
    }
    prefsWindow.window = RA_OpenWindow(prefsWindow.windowObject);
    if (!prefsWindow.window) {
        prefsWindow.ok = false;
        return;
    }
    uintptr_t mask = 0;
    GetAttr(WINDOW_SigMask, prefsWindow.windowObject, &mask);
    prefsWindow.signalMask = static_cast<ULONG>(mask);
}

void runPrefsWindow(PrefsWindow& prefsWindow) {
    prefsWindow.prefs->saved = false;
    bool done = false;
    while (!done) {
        Wait(prefsWindow.signalMask);
        UWORD code = 0;
        for (ULONG message = RA_HandleInput(prefsWindow.windowObject, &code); message != WMHI_LASTMSG;
             message = RA_HandleInput(prefsWindow.windowObject, &code)) {
            if ((message & WMHI_CLASSMASK) == WMHI_CLOSEWINDOW) {
                done = true;
                continue;
            }
            if ((message & WMHI_CLASSMASK) != WMHI_GADGETUP) continue;
            switch (message & WMHI_GADGETMASK) {
            case PREFS_CANCEL:
                done = true;
                break;
            case PREFS_PATH:
                IDoMethod(prefsWindow.pathGadget, GFILE_REQUEST, reinterpret_cast<uintptr_t>(prefsWindow.window));
                break;
            case PREFS_SAVE:
                save(prefsWindow);
                done = true;
                break;
            default:
                break;
            }
        }
    }
}

void closePrefsWindow(PrefsWindow& prefsWindow) {
    DisposeObject(prefsWindow.windowObject);
    prefsWindow.windowObject = nullptr;
    prefsWindow.pathGadget = nullptr;
    prefsWindow.serverGadget = nullptr;
    prefsWindow.window = nullptr;
    prefsWindow.signalMask = 0;
}
