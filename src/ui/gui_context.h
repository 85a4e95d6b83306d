// The state of the main and search windows: objects, gadgets, row lists, pens, counters and view.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/archive_counts.h"
#include "app/reporter.h"
#include "platform/dos/dos.h"
#include "platform/toolkit/toolkit.h"
#include "ui/list_shape.h"

struct AppContext;
struct RepoEntry;

// The gadget IDs of the main and search windows, and the commands of the main window's menus
// (a menu item of a button's command has the button's ID).
enum CommandId : UWORD {
    CMD_STATUS = 1,
    CMD_LIST = 2,
    CMD_DOWNLOAD_CHANGED = 4,
    CMD_DELETE_OBSOLETE = 5,
    CMD_STOP = 6,
    CMD_OPEN = 7,
    CMD_DOWNLOAD = 8,
    CMD_README = 9,
    CMD_VIEW = 10,
    CMD_PREFS = 11,
    CMD_SEARCH = 12,
    CMD_SEARCH_RUN = 13,
    CMD_SEARCH_TEXT = 14,
    CMD_REFRESH = 15,
    CMD_ABOUT = 16,
    CMD_QUIT = 17,
    CMD_DOWNLOAD_NEW_CHANGED = 18,
    CMD_ESCAPE = 19,  // the Escape key in the main window
    CMD_HELP = 20,
};

// The index of the view chooser's selected label.
enum ViewFilter : ULONG {
    VIEW_ALL = 0,
    VIEW_DOWNLOADED = 1,
    VIEW_NEW = 2,
    VIEW_CHANGED = 3,
    VIEW_NEW_CHANGED = 4,
    VIEW_OBSOLETE = 5,
    VIEW_SEARCH_RESULTS = 6,
};

// The texts of the main list's rows, kept in a few large blocks so that a rebuild allocates
// nothing per row; emptied together with the rows that point into it.
struct RowTextStore {
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t blockSize = 0;  // of the last block
    std::size_t used = 0;       // bytes used in the last block

    // A NUL-terminated copy of text that stays put until clear().
    const char* store(std::string_view text);
    void clear();
};

// The rows that show each entry, so that a changed entry's rows are found without a walk of every
// row (a batch over a large list would otherwise take rows times files). Built when first asked
// after the rows changed; whatever adds or frees rows forgets it.
struct RowIndex {
    std::unordered_multimap<const RepoEntry*, Node*> rowsOfEntry;
    bool built = false;
};

struct GuiContext {
    Object* mainWindowObject = nullptr;  // owned: disposed by destroyGui
    Object* statusGadget = nullptr;
    Object* listGadget = nullptr;
    Object* gaugeGadget = nullptr;
    Object* downloadChangedButton = nullptr;
    Object* deleteObsoleteButton = nullptr;
    Object* stopButton = nullptr;
    Object* openButton = nullptr;
    Object* downloadButton = nullptr;
    Object* readmeButton = nullptr;
    Object* prefsButton = nullptr;
    Object* searchButton = nullptr;
    Object* viewChooser = nullptr;
    Window* mainWindow = nullptr;
    std::unique_ptr<List> mainList;       // rows of views 0 to 5; the nodes are freed by destroyGui
    RowTextStore mainRowTexts;            // the texts of mainList's rows
    ListShape listShape;                  // what of mainList was open and selected, for its next rebuild
    bool rowsOfScan = false;              // mainList shows a tree still being compared: its shape is not the person's
    RowIndex rowIndex;                    // the rows of each entry in mainList and searchList
    std::unique_ptr<List> searchList;     // rows of the search results
    std::unique_ptr<List> chooserLabels;  // the seven chooser label nodes
    ULONG mainSignalMask = 0;
    std::unique_ptr<Hook> inputHook;
    Object* searchWindowObject = nullptr;  // owned: disposed by destroyGui
    Window* searchWindow = nullptr;
    Object* searchRunButton = nullptr;
    Object* searchTextGadget = nullptr;
    ULONG searchSignalMask = 0;
    LONG equalPen = -1;
    LONG changedPen = -1;
    LONG newPen = -1;
    LONG obsoletePen = -1;
    ArchiveCounts counts;                  // the archives of the tree, by status, at the last rebuild
    ULONG viewFilter = VIEW_ALL;
    std::unique_ptr<Reporter> reporter;    // the main window as the reporter of the refresh and the commands
    bool closeRequested = false;           // closed during a transfer: the program ends once it has ended
    bool controlsIdle = false;             // setControlsIdle was the last switch: the commands are usable
    bool ok = false;
    AppContext* owner = nullptr;
};
