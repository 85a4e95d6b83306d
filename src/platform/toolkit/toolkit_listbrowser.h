// listbrowser.gadget: rows of an Exec list shown as a tree by their generation, and its nodes.
#pragma once

#include <string>
#include <vector>

#include "platform/toolkit/toolkit_object.h"

struct ListBrowserGadget;

// A list-browser row. Its place in the attached list's tree is kept here, so lookups never scan.
struct ListBrowserNode : Node {
    LONG generation = 1;
    ULONG flags = 0;
    void* userData = nullptr;
    LONG pen = -1;
    std::string copiedText;
    const char* text = "";
    ULONG glyph = GLYPH_NONE;
    std::string copiedHint;
    const char* hint = "";
    // The gadget the node's list is attached to, and the node's place in its rows.
    ListBrowserGadget* attachedTo = nullptr;
    int rowIndex = -1;
};

// One row of the list as a person sees it, for the test seams.
struct ListBrowserRowView {
    ListBrowserNode* node = nullptr;
    bool visible = false;
    bool selected = false;
};

ListBrowserGadget* asListBrowser(Object* object);
List* attachedList(ListBrowserGadget& gadget);
std::vector<ListBrowserRowView> listRowViews(ListBrowserGadget& gadget);
LONG listTop(ListBrowserGadget& gadget);
// Opens the branches above the row, selects it and reports the list's release; false when refused.
bool selectListRow(ListBrowserGadget& gadget, Node* row);
// selectListRow, then the second click of a double-click on the row.
bool doubleClickListRow(ListBrowserGadget& gadget, Node* row);
struct WindowObject;
// The window handed out a release of its list id: the list's LISTBROWSER_RelEvent says what it was.
void noteListReleaseTaken(WindowObject& window, UWORD id, ULONG listEvent);
class QWidget;
class QTreeView;
// The widget that receives the wheel over the list.
QWidget* listWheelTarget(ListBrowserGadget& gadget);
QTreeView* listBrowserView(ListBrowserGadget& gadget);
