// Polling the two windows, switching the controls, and the progress display of transfers.
#include "ui/window_events.h"

#include "repository/repo_tree.h"
#include "ui/entry_list.h"
#include "ui/main_menu.h"

namespace {

void setDisabled(GuiContext& gui, Object* gadget, bool disabled) {
    SetGadgetAttrs(gadget, gui.mainWindow, nullptr, {{GA_Disabled, disabled}});
}

// The eight command gadgets, in the order both control switches walk them.
void setCommandGadgetsDisabled(GuiContext& gui, bool disabled) {
    for (Object* gadget : {gui.downloadChangedButton, gui.deleteObsoleteButton, gui.openButton, gui.downloadButton,
                           gui.readmeButton, gui.viewChooser, gui.prefsButton, gui.searchButton})
        setDisabled(gui, gadget, disabled);
}

bool archiveSelected(GuiContext& gui) {
    const RepoEntry* entry = selectedEntry(gui);
    return entry && entry->kind == EntryKind::File;
}

void scrollList(GuiContext& gui, ULONG direction) {
    SetGadgetAttrs(gui.listGadget, gui.mainWindow, nullptr, {{LISTBROWSER_Position, direction}});
}

}  // namespace

// Takes one message per call, so callers repeat it until it returns 1. Gadget and menu identifiers
// are the command numbers themselves and pass through once the range checks accept them.
LONG pollMainWindow(GuiContext& gui) {
    UWORD code = 0;
    const ULONG message = RA_HandleInput(gui.mainWindowObject, &code);
    if (message == WMHI_LASTMSG) return 1;
    switch (message & WMHI_CLASSMASK) {
    case WMHI_CLOSEWINDOW:
        return 2;
    case WMHI_GADGETUP: {
        const ULONG id = message & WMHI_GADGETMASK;
        // A release on the list has usually moved the selection, so the buttons are fitted to it
        // before the event is looked at. A plain click then ends as 0.
        if (id == CMD_LIST) {
            fitControlsToSelection(gui);
            // A double-click or Return on an archive's row opens it, as Open does.
            uintptr_t event = 0;
            GetAttr(LISTBROWSER_RelEvent, gui.listGadget, &event);
            return event == LBRE_DOUBLECLICK && archiveSelected(gui) ? CMD_OPEN : 0;
        }
        return id >= CMD_DOWNLOAD_CHANGED && id <= CMD_SEARCH ? static_cast<LONG>(id) : 0;
    }
    case WMHI_MENUPICK: {
        const ULONG id = message & WMHI_GADGETMASK;
        return (id >= CMD_DOWNLOAD_CHANGED && id <= CMD_SEARCH && id != CMD_VIEW) ||
                       (id >= CMD_REFRESH && id <= CMD_DOWNLOAD_NEW_CHANGED) || id == CMD_HELP
                   ? static_cast<LONG>(id)
                   : 0;
    }
    case WMHI_RAWKEY:
        return (message & WMHI_GADGETMASK) == RAWKEY_ESC ? CMD_ESCAPE : 0;
    default:
        return 0;
    }
}

LONG pollSearchWindow(GuiContext& gui) {
    if (!gui.searchWindow) return 1;
    UWORD code = 0;
    const ULONG message = RA_HandleInput(gui.searchWindowObject, &code);
    if (message == WMHI_LASTMSG) return 1;
    switch (message & WMHI_CLASSMASK) {
    case WMHI_CLOSEWINDOW:
        return 2;
    case WMHI_GADGETUP: {
        const ULONG id = message & WMHI_GADGETMASK;
        // Return in the text field arrives as a release of that gadget and runs the search just as
        // the button does.
        return id == CMD_SEARCH_RUN || id == CMD_SEARCH_TEXT ? CMD_SEARCH_RUN : 0;
    }
    case WMHI_RAWKEY:
        // Escape closes the window as its close gadget does.
        return (message & WMHI_GADGETMASK) == RAWKEY_ESC ? 2 : 0;
    default:
        return 0;
    }
}

void setStatusText(GuiContext& gui, CONST_STRPTR text) {
    SetGadgetAttrs(gui.statusGadget, gui.mainWindow, nullptr, {{GA_Text, text}});
}

void setGaugeMax(GuiContext& gui, LONG value) {
    SetGadgetAttrs(gui.gaugeGadget, gui.mainWindow, nullptr, {{FUELGAUGE_Max, value}});
}

void setGaugeLevel(GuiContext& gui, LONG value) {
    SetGadgetAttrs(gui.gaugeGadget, gui.mainWindow, nullptr, {{FUELGAUGE_Level, value}});
}

void fillGauge(GuiContext& gui) {
    uintptr_t maximum = 0;
    GetAttr(FUELGAUGE_Max, gui.gaugeGadget, &maximum);
    setGaugeLevel(gui, static_cast<LONG>(maximum));
}

// Does nothing while busy, so a list change during a transfer cannot enable a button that
// setControlsBusy switched off; setControlsIdle calls it again afterwards.
void fitControlsToSelection(GuiContext& gui) {
    if (!gui.controlsIdle) return;
    const bool usable = archiveSelected(gui);
    for (Object* gadget : {gui.openButton, gui.downloadButton, gui.readmeButton}) setDisabled(gui, gadget, !usable);
    setMenuSelectionCommands(gui, usable);
}

void setControlsBusy(GuiContext& gui) {
    gui.controlsIdle = false;
    setCommandGadgetsDisabled(gui, true);
    setDisabled(gui, gui.listGadget, true);
    setDisabled(gui, gui.stopButton, false);
    setMenuCommands(gui, false, true);
    closeSearchWindow(gui);
}

// Enables all the command gadgets first, then lets fitControlsToSelection switch off the three
// that need an archive. The flag must be set before that call, which otherwise returns at once.
void setControlsIdle(GuiContext& gui) {
    setCommandGadgetsDisabled(gui, false);
    setDisabled(gui, gui.listGadget, false);
    setDisabled(gui, gui.stopButton, true);
    setMenuCommands(gui, true, false);
    gui.controlsIdle = true;
    fitControlsToSelection(gui);
    // The keys move through the list and Return opens, without a click into it first.
    IDoMethod(gui.mainWindowObject, WM_ACTIVATEGADGET, reinterpret_cast<uintptr_t>(gui.listGadget));
}

// The main window takes no input at all meanwhile, so nothing clicked there runs afterwards.
void busyPointerOn(GuiContext& gui) {
    SetAttrs(gui.mainWindowObject, {{WA_BusyPointer, true}, {WINDOW_LockWindow, true}});
}

void busyPointerOff(GuiContext& gui) {
    SetAttrs(gui.mainWindowObject, {{WINDOW_LockWindow, false}, {WA_BusyPointer, false}});
}

// If the window cannot be opened, searchWindow stays null, pollSearchWindow reports no input and
// the signal mask is left alone.
void openSearchWindow(GuiContext& gui) {
    gui.searchWindow = RA_OpenWindow(gui.searchWindowObject);
    if (!gui.searchWindow) return;
    uintptr_t mask = 0;
    GetAttr(WINDOW_SigMask, gui.searchWindowObject, &mask);
    gui.searchSignalMask = static_cast<ULONG>(mask);
    IDoMethod(gui.searchWindowObject, WM_ACTIVATEGADGET, reinterpret_cast<uintptr_t>(gui.searchTextGadget));
}

// May be called with the window already closed, as setControlsBusy does. Clearing the mask keeps a
// waiting loop from listening for a window that is gone.
void closeSearchWindow(GuiContext& gui) {
    if (!gui.searchWindow) return;
    RA_CloseWindow(gui.searchWindowObject);
    gui.searchWindow = nullptr;
    gui.searchSignalMask = 0;
}

// Halving both values keeps their ratio: a total of 6,000,000,000 with 3,000,000,000 done is
// halved twice and shown as 750,000,000 of 1,500,000,000. The input is drained on the same call,
// so a transfer that reports progress also notices Stop.
bool showProgress(GuiContext& gui, QUAD done, QUAD total) {
    // The gauge counts in 32 bits: sizes beyond that are shown in coarser steps.
    while (total > 0x7fffffff) {
        total >>= 1;
        done >>= 1;
    }
    setGaugeMax(gui, static_cast<LONG>(total));
    setGaugeLevel(gui, static_cast<LONG>(done));
    return takeStopRequests(gui);
}

// Empties the queue rather than returning at the first Stop, so a close that follows it is seen as
// well. Other commands picked meanwhile are dropped. The result covers this call alone, while
// closeRequested stays set for later.
bool takeStopRequests(GuiContext& gui) {
    bool stop = false;
    for (LONG result = pollMainWindow(gui); result != 1; result = pollMainWindow(gui)) {
        if (result == CMD_STOP || result == CMD_ESCAPE) stop = true;
        // Closing the window asks to stop, and the program ends once the transfer has ended.
        if (result == 2 || result == CMD_QUIT) {
            stop = true;
            gui.closeRequested = true;
        }
    }
    // A request to end from the host (a logout, a kill) is a close as well.
    if (SetSignal(0, SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C) {
        stop = true;
        gui.closeRequested = true;
    }
    return stop;
}

// Called by the toolkit with the hook whose h_Data holds the GuiContext. Messages without wheel
// data and purely sideways movement are ignored; a negative WheelY scrolls up.
ULONG wheelHook(Hook* hook, Object* windowObject, void* message) {
    auto& gui = *static_cast<GuiContext*>(hook->h_Data);
    const auto* intuiMessage = static_cast<const IntuiMessage*>(message);
    if (!(intuiMessage->Code & IMSGCODE_INTUIWHEELDATA)) return 0;
    const auto* wheel = static_cast<const IntuiWheelData*>(intuiMessage->IAddress);
    if (wheel->WheelY == 0) return 0;
    // One line is moved per request, so the request is sent twice for the two lines of a notch.
    const ULONG direction = wheel->WheelY < 0 ? LBP_LINEUP : LBP_LINEDOWN;
    scrollList(gui, direction);
    scrollList(gui, direction);
    return 0;
}
