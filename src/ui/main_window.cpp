// The main window (chooser, list, gauge, status line, command buttons) and the search window.
#include "ui/main_window.h"

#include "ui/dialog_window.h"
#include "ui/main_menu.h"
#include "ui/window_events.h"
#include "ui/window_reporter.h"

namespace {

// Builds the main window and the search window as trees of objects, opens the main one, and later
// takes both down, with the pointers kept in one GuiContext. createGui makes the lists and the
// input hook first, because the window objects are handed raw pointers to them. The signal mask
// and the pens come last, since they are asked of a window that is already open. destroyGui gives
// the pens back while that window still exists, and frees the hook and the lists only after the
// window that used them.
constexpr const char* chooserLabelTexts[] = {
    "All", "Downloaded", "New", "Changed", "New+Changed", "Obsolete", "Search Results",
};

// The main window opens at a size where the list shows a screenful of rows and every button
// label fits.
constexpr LONG mainWindowWidth = 640;
constexpr LONG mainWindowHeight = 520;
constexpr LONG searchWindowWidth = 500;

// The pen is named by a pointer to member, so createGui and destroyGui walk the same table and a
// pen obtained from a row is also released through it.
struct PenColour {
    LONG GuiContext::*pen;
    ULONG red, green, blue;  // 8-bit components
};
constexpr PenColour rowPens[] = {
    {&GuiContext::equalPen, 0x00, 0x77, 0x00},
    {&GuiContext::changedPen, 0x00, 0x00, 0xAA},
    {&GuiContext::newPen, 0xAA, 0x00, 0x00},
    {&GuiContext::obsoletePen, 0x44, 0x44, 0x44},
};

// ObtainBestPen takes 32-bit components with the value at the top, so 0x77 becomes 0x77000000.
ULONG leftJustified(ULONG component) { return component << 24; }

// The header sits on the heap because gadgets and nodes hold its address, so it must not move
// while in use. NewList has to run before the first AddTail or RemHead, as it links the empty
// header to itself.
std::unique_ptr<List> makeList() {
    auto list = std::make_unique<List>();
    NewList(list.get());
    return list;
}

// '_' marks a button's mnemonic (Alt and the letter); none is used twice in the window, menu titles included.
Object* makeCommandButton(CONST_STRPTR text, CommandId id, CONST_STRPTR hint) {
    // The id is the same CommandId that the menu item of that command carries. The button starts
    // disabled, as its menu item does.
    return NewObject(BUTTON_CLASS, {
        {GA_ID, id},
        {GA_Text, text},
        {GA_RelVerify, true},
        {GA_Disabled, true},
        {GA_HintInfo, hint},
    });
}

// None of the children gets a weight, so the three share the width by the layout's default. The
// layout owns them from here on.
Object* makeEvenRow(Object* left, Object* middle, Object* right) {
    return NewObject(LAYOUT_CLASS, {
        {LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ},
        {LAYOUT_AddChild, left},
        {LAYOUT_AddChild, middle},
        {LAYOUT_AddChild, right},
    });
}

// Needs gui's lists and input hook to exist already. The returned window object owns the whole
// tree; the gadget pointers stored in gui are only for reaching into it.
Object* buildMainWindow(GuiContext& gui, const std::optional<WindowBox>& box) {
    gui.viewChooser = NewObject(CHOOSER_CLASS, {
        {GA_ID, CMD_VIEW},
        {GA_RelVerify, true},
        {GA_Disabled, true},
        {CHOOSER_PopUp, true},
        {CHOOSER_AutoFit, true},
        {CHOOSER_Labels, gui.chooserLabels.get()},
        {GA_HintInfo, "Which archives the list shows"},
        {GA_AccessibleName, "View"},
    });
    gui.searchButton = makeCommandButton("_Search", CMD_SEARCH, "Find archives by name or description (Ctrl+F)");
    gui.prefsButton = makeCommandButton("Pr_efs", CMD_PREFS, "Choose the mirror directory, the server and the certificates");
    // A CHILD_ tag applies to the child added just before it, so the order of the tags matters.
    // Weight 0 holds the two buttons at their own width and leaves the rest to the chooser.
    Object* topRow = NewObject(LAYOUT_CLASS, {
        {LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ},
        {LAYOUT_AddChild, gui.viewChooser},
        {LAYOUT_AddChild, gui.searchButton},
        {CHILD_WeightedWidth, 0},
        {LAYOUT_AddChild, gui.prefsButton},
        {CHILD_WeightedWidth, 0},
    });

    // The gadget borrows mainList and does not own it, so the list must outlive the window object.
    gui.listGadget = NewObject(LISTBROWSER_CLASS, {
        {GA_ID, CMD_LIST},
        {GA_RelVerify, true},
        {LISTBROWSER_Hierarchical, true},
        {LISTBROWSER_ShowSelected, true},
        {LISTBROWSER_Labels, gui.mainList.get()},
        {GA_HintInfo, "The mirror's archives: a double-click or Return opens one"},
        {GA_AccessibleName, "Archives"},
    });
    gui.gaugeGadget = NewObject(FUELGAUGE_CLASS, {
        {FUELGAUGE_Min, 0},
        {GA_HintInfo, "How much of the transfer has arrived"},
        {GA_AccessibleName, "Progress"},
    });
    // A read-only button serves as the status line. GA_Underscore 0 turns mnemonics off, so an
    // underscore in a shown text stays an underscore.
    gui.statusGadget = NewObject(BUTTON_CLASS, {
        {GA_ID, CMD_STATUS},
        {GA_Text, ""},
        {GA_ReadOnly, true},
        {GA_Underscore, 0},
        {BUTTON_Justification, BCJ_LEFT},
        {BUTTON_BevelStyle, BVS_STATUS},
        {GA_AccessibleName, "Status"},
    });

    gui.openButton = makeCommandButton("_Open", CMD_OPEN, "Open the selected archive, downloading it first when needed");
    gui.downloadButton = makeCommandButton("_Download", CMD_DOWNLOAD, "Download the selected archive and its readme");
    gui.readmeButton = makeCommandButton("_Readme", CMD_README, "Show the readme of the selected archive");
    gui.downloadChangedButton =
        makeCommandButton("Download _Changed", CMD_DOWNLOAD_CHANGED, "Download every archive that changed on the server");
    gui.deleteObsoleteButton =
        makeCommandButton("De_lete Obsolete", CMD_DELETE_OBSOLETE, "Delete the archives the server no longer offers");
    gui.stopButton = makeCommandButton("S_top", CMD_STOP, "Stop the transfer (Escape)");

    // Every row but the list has height weight 0, so a taller window gives all its extra height to
    // the list.
    Object* layout = NewObject(LAYOUT_CLASS, {
        {LAYOUT_Orientation, LAYOUT_ORIENT_VERT},
        {LAYOUT_AddChild, topRow},
        {CHILD_WeightedHeight, 0},
        {LAYOUT_AddChild, gui.listGadget},
        {LAYOUT_AddChild, gui.gaugeGadget},
        {CHILD_WeightedHeight, 0},
        {LAYOUT_AddChild, gui.statusGadget},
        {CHILD_WeightedHeight, 0},
        {LAYOUT_AddChild, makeEvenRow(gui.openButton, gui.downloadButton, gui.readmeButton)},
        {CHILD_WeightedHeight, 0},
        {LAYOUT_AddChild, makeEvenRow(gui.downloadChangedButton, gui.deleteObsoleteButton, gui.stopButton)},
        {CHILD_WeightedHeight, 0},
    });

    // Where the person left it last time, else centred.
    return NewObject(WINDOW_CLASS, {
        {WA_Title, "RavelportGUI"},
        {WA_Left, box ? box->left : 0},
        {WA_Top, box ? box->top : 0},
        {WA_Width, box ? box->width : mainWindowWidth},
        {WA_Height, box ? box->height : mainWindowHeight},
        {WINDOW_Position, box ? 0 : WPOS_CENTERSCREEN},
        {WA_Activate, true},
        {WA_CloseGadget, true},
        {WA_DepthGadget, true},
        {WA_DragBar, true},
        {WA_SizeGadget, true},
        {WA_SizeBBottom, true},
        {WA_IDCMP, IDCMP_EXTENDEDMOUSE},
        {WINDOW_IDCMPHook, gui.inputHook.get()},
        {WINDOW_IDCMPHookBits, IDCMP_EXTENDEDMOUSE},
        {WINDOW_NewMenu, mainMenuStrip()},
        {WINDOW_Layout, layout},
    });
}

// The owner passed on is null because the main window is not open yet; createGui ties the two
// together once it is. This window is only built here, not opened.
Object* buildSearchWindow(GuiContext& gui) {
    gui.searchTextGadget = NewObject(STRING_CLASS, {
        {GA_ID, CMD_SEARCH_TEXT},
        {GA_RelVerify, true},
        {GA_HintInfo, "Part of an archive's name or description"},
    });
    // Made directly, since makeCommandButton would create it disabled.
    gui.searchRunButton = NewObject(BUTTON_CLASS, {
        {GA_ID, CMD_SEARCH_RUN},
        {GA_Text, "_Search"},
        {GA_RelVerify, true},
        {GA_HintInfo, "Show the matching archives under Search Results"},
    });
    Object* layout = NewObject(LAYOUT_CLASS, {
        {LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ},
        {LAYOUT_AddChild, gui.searchTextGadget},
        {CHILD_WeightedHeight, 0},
        {CHILD_Label, NewObject(LABEL_CLASS, {{LABEL_Text, "Search _Text:"}})},
        {LAYOUT_AddChild, gui.searchRunButton},
        {CHILD_WeightedWidth, 0},
        {CHILD_WeightedHeight, 0},
    });
    return newDialogWindow("Search", searchWindowWidth, layout, nullptr);
}

// The function given must match the kind of node in the list. Each node is unlinked before it is
// freed, and a null list is skipped, which lets destroyGui run on a half-made record.
void freeNodes(std::unique_ptr<List>& list, void (*freeNode)(Node*)) {
    if (!list) return;
    while (Node* node = RemHead(list.get())) freeNode(node);
    list.reset();
}

// Clears pointers only: the gadgets were children of the main window's layout and went with its
// window object, so disposing of them here would free them twice.
void forgetGadgets(GuiContext& gui) {
    gui.statusGadget = gui.listGadget = gui.gaugeGadget = nullptr;
    gui.downloadChangedButton = gui.deleteObsoleteButton = gui.stopButton = nullptr;
    gui.openButton = gui.downloadButton = gui.readmeButton = nullptr;
    gui.prefsButton = gui.searchButton = gui.viewChooser = nullptr;
}

}  // namespace

// Stops at the first failure with ok false and leaves what was made so far in the record, for
// destroyGui to release.
void createGui(GuiContext& gui, const std::optional<WindowBox>& box) {
    // The assignment disposes of no window, node or pen the record held, so a record in use must
    // go through destroyGui first.
    gui = GuiContext{};
    gui.ok = true;
    auto fail = [&gui] { gui.ok = false; };

    gui.mainList = makeList();
    gui.searchList = makeList();
    gui.chooserLabels = makeList();

    // The order of the texts gives the chooser's numbering: "All" is 0 and "Search Results" is 6.
    for (const char* text : chooserLabelTexts) {
        Node* label = AllocChooserNode({{CNA_Text, text}});
        if (!label) return fail();
        AddTail(gui.chooserLabels.get(), label);
    }

    gui.reporter = makeWindowReporter(gui);
    // The hook keeps the address of gui, so the record must stay where it is for as long as the
    // main window exists.
    gui.inputHook = std::make_unique<Hook>();
    gui.inputHook->h_Entry = wheelHook;
    gui.inputHook->h_Data = &gui;

    gui.mainWindowObject = buildMainWindow(gui, box);
    if (!gui.mainWindowObject) return fail();
    gui.searchWindowObject = buildSearchWindow(gui);
    if (!gui.searchWindowObject) return fail();

    gui.mainWindow = RA_OpenWindow(gui.mainWindowObject);
    if (!gui.mainWindow) return fail();
    // GetAttr stores a full uintptr_t, so the mask is read into one and narrowed afterwards. It is
    // asked for after opening, when the window has its signal.
    uintptr_t mask = 0;
    GetAttr(WINDOW_SigMask, gui.mainWindowObject, &mask);
    gui.mainSignalMask = static_cast<ULONG>(mask);
    // The search window belongs to the main window, so no click on the main window buries it.
    SetAttrs(gui.searchWindowObject, {{WINDOW_RefWindow, gui.mainWindow}});

    // Pens belong to the colour map of the screen the window opened on. ObtainBestPen answers -1
    // when it finds none; that does not clear ok, and destroyGui skips such a pen.
    ColorMap* colours = gui.mainWindow->WScreen->ViewPort.ColorMap;
    for (const PenColour& colour : rowPens)
        gui.*colour.pen = ObtainBestPen(colours, leftJustified(colour.red), leftJustified(colour.green),
                                        leftJustified(colour.blue), {{OBP_Precision, PRECISION_EXACT}});
}

// Has to be called before destroyGui, which clears mainWindowObject. The result can be passed to
// createGui as box to open the window in the same place.
WindowBox mainWindowBox(const GuiContext& gui) {
    uintptr_t left = 0, top = 0, width = 0, height = 0;
    GetAttr(WA_Left, gui.mainWindowObject, &left);
    GetAttr(WA_Top, gui.mainWindowObject, &top);
    GetAttr(WA_Width, gui.mainWindowObject, &width);
    GetAttr(WA_Height, gui.mainWindowObject, &height);
    // The cast brings back a negative edge: for a left of -20 the low 32 bits are 0xFFFFFFEC,
    // which LONG reads as -20.
    return WindowBox{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(width), static_cast<LONG>(height)};
}

// The order of the steps matters: whatever is pointed to goes after the object that points to it.
void destroyGui(GuiContext& gui) {
    // Without an open window createGui never reached the pens, so there are none to give back. The
    // screen is reached through the window, hence before it is disposed of.
    if (gui.mainWindow) {
        ColorMap* colours = gui.mainWindow->WScreen->ViewPort.ColorMap;
        for (const PenColour& colour : rowPens) {
            if (gui.*colour.pen != -1) ReleasePen(colours, static_cast<ULONG>(gui.*colour.pen));
            // Marks the pen as given back, so it cannot be released a second time.
            gui.*colour.pen = -1;
        }
    }
    // Disposing of the window object also closes the window and frees its gadgets, so mainWindow
    // is dead from here on.
    DisposeObject(gui.mainWindowObject);
    gui.mainWindowObject = nullptr;
    gui.mainWindow = nullptr;
    forgetGadgets(gui);
    // Only now can no event of the main window call the hook any more.
    gui.inputHook.reset();
    DisposeObject(gui.searchWindowObject);
    gui.searchWindowObject = nullptr;
    gui.searchWindow = nullptr;
    gui.searchRunButton = gui.searchTextGadget = nullptr;
    gui.searchSignalMask = 0;
    gui.mainSignalMask = 0;
    // The nodes can go now that no gadget shows them.
    freeNodes(gui.mainList, FreeListBrowserNode);
    gui.mainRowTexts.clear();
    freeNodes(gui.searchList, FreeListBrowserNode);
    freeNodes(gui.chooserLabels, FreeChooserNode);
    gui.reporter.reset();
}
