// Test seams of the window toolkit: act on the windows as a person would and read back what a
// person would see. Tests run Qt with QT_QPA_PLATFORM=offscreen.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/input_seam.h"
#include "platform/toolkit/toolkit.h"

// The person at the screen. While one is set, the toolkit asks it instead of waiting for real
// input: whenever Wait would sleep, and whenever a requester would be shown modally.
struct Person : InputSeam {};
void tkSetPerson(Person* person);

// ---- Acting --------------------------------------------------------------------------------

// Finds a gadget of the window object by its label (button text, or the text of its label image).
Object* tkFindGadget(Object* windowObject, const std::string& label);
// Finds a gadget of the window object by its GA_ID.
Object* tkFindGadgetById(Object* windowObject, UWORD id);
// Finds the first gadget of that class in the window object (the fuel gauge has neither ID nor label).
Object* tkFindGadgetOfClass(Object* windowObject, ToolkitClass cls);
// Releases a gadget as a click would (a string gadget: Return). False when it is disabled,
// its window is closed, or it is not a gadget that reports releases.
bool tkPress(Object* gadget);
// Picks a chooser entry as the user would; its release is queued.
bool tkPickChooser(Object* chooser, LONG index);
// Selects a row of the attached list, opening the branches above it; the list's release is queued.
bool tkSelectRow(Object* listBrowser, Node* row);
// Replaces the text of a string gadget or of a getfile gadget's path field (no release is queued).
bool tkTypeText(Object* stringGadget, const std::string& text);
// Uses the window's close gadget.
bool tkCloseWindow(Object* windowObject);
// Turns the mouse wheel over the window: deltaY below 0 is up.
bool tkTurnWheel(Object* windowObject, WORD deltaY);
// Presses a key (key text as for shortcuts: "Escape", "Return", "Enter", "F5", "Ctrl+Q", "Down")
// in the window, where its keyboard focus is; false for a closed, locked or unknown window or key.
bool tkPressKey(Object* windowObject, const std::string& key);
// Picks a menu item by the labels a person reads, "Project/Refresh" (or "Title/Item/Sub"); false
// when there is no such item, it is disabled, or the window is closed or locked.
bool tkPickMenu(Object* windowObject, const std::string& path);
// Opens the menu of a title on the window's strip with a click, as a person would, and closes it
// again with Escape; false when there is no such title or its menu did not open and close.
bool tkOpenAndCloseMenu(Object* windowObject, const std::string& title);
// Selects a row as tkSelectRow does, then double-clicks it (a second release, LBRE_DOUBLECLICK).
bool tkDoubleClickRow(Object* listBrowser, Node* row);
// Clicks the mouse in the middle of the window, on whatever is there, locked or not; false for a
// closed window.
bool tkClickWindow(Object* windowObject);

// ---- Looking -------------------------------------------------------------------------------

bool tkIsOpen(Object* windowObject);
bool tkIsDisabled(Object* gadget);
bool tkIsActive(Object* gadget);  // has the keyboard focus
bool tkBusyPointer(Object* windowObject);
// True when the window is locked (WINDOW_LockWindow): it takes no input.
bool tkIsLocked(Object* windowObject);
// True when the window belongs to owner: transient for it, so the window manager keeps it above.
bool tkIsTransientFor(Object* windowObject, Object* ownerWindowObject);
// The open window that has the keyboard now; null when none of the toolkit's has.
Object* tkActiveWindow();
// Whether a person can pick the menu item "Title/Item"; none when the window has no such item.
std::optional<bool> tkMenuItemEnabled(Object* windowObject, const std::string& path);
// What assistive technology reads as the gadget's name (its focus widget's, for a getfile gadget),
// and the help bubble shown over it; empty when it has none.
std::string tkAccessibleName(Object* gadget);
std::string tkHint(Object* gadget);
// What assistive technology reads for a row of the list (its branches opened first); empty when
// the row is not attached there.
std::string tkRowAccessibleText(Object* listBrowser, Node* row);
// The mnemonic letters (Alt and the letter) of the window's buttons, labels and menu titles, in
// the order they appear, lower case; a button or title without one gives "".
std::vector<std::string> tkMnemonics(Object* windowObject);
// The grey placeholder text of a string gadget.
std::string tkPlaceholder(Object* stringGadget);
// The text a person reads on a gadget: a button's or status line's text, a string's contents,
// a getfile gadget's drawer, a chooser's selected label.
std::string tkGadgetText(Object* gadget);
LONG tkGaugeLevel(Object* fuelGauge);
LONG tkGaugeMax(Object* fuelGauge);

struct TkRow {
    int depth = 0;          // LBNA_Generation
    std::string text;       // as stored (bytes)
    LONG pen = -1;          // LBNCA_FGPen, -1 when the row has no custom pen
    ULONG glyph = GLYPH_NONE;  // LBNCA_Glyph
    std::string hint;       // LBNCA_HintInfo, as stored
    bool visible = false;   // every branch above it is open
    bool selected = false;
    Node* node = nullptr;
};
// Every row of the list now attached to the gadget, in order, open branch or not.
std::vector<TkRow> tkListRows(Object* listBrowser);
List* tkAttachedList(Object* listBrowser);
// Index of the first visible row shown at the top of the view (for scrolling).
LONG tkListTop(Object* listBrowser);
// The colour of an obtained pen as 0xRRGGBB; -1 for a pen that is not held.
LONG tkPenRgb(LONG pen);
// Lets the screen give out at most this many pens at once (-1: as many as it has), so a test
// can make ObtainBestPen run out; tkPensInUse counts the pens obtained and not yet released.
void tkLimitPens(int obtainablePens);
int tkPensInUse();

// Grabs an open window object, or a window of OpenWindowTags, to a PNG file.
bool tkGrabWindow(Object* windowObject, const std::string& pngPath);
bool tkGrabScreenWindow(Window* window, const std::string& pngPath);
// Presses a key (as tkPressKey names it) in the requester that is up now, for a Person inside
// answerRequester: a key that presses one of its gadgets answers it, whatever answerRequester
// returns. True when the key answered it; false when it did not, no requester is up or the key
// is unknown.
bool tkPressRequesterKey(const std::string& key);
// Grabs the requester that is up now (for a Person inside answerRequester); false when none is.
bool tkGrabRequester(const std::string& pngPath);
// Window objects open now (main, search, prefs ...), in the order they were opened.
std::vector<Object*> tkOpenWindows();
std::string tkWindowTitle(Object* windowObject);

// The console window (opened by the first console text while stdout is not a terminal): whether
// it is shown, the text it holds, its close button, and a grab of it.
bool tkConsoleWindowOpen();
std::string tkConsoleWindowText();
bool tkCloseConsoleWindow();
bool tkGrabConsoleWindow(const std::string& pngPath);
