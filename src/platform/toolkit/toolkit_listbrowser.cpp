// listbrowser.gadget on a QTreeView: attach and detach of row lists, selection, branches, scrolling.
#include "platform/toolkit/toolkit_listbrowser.h"

#include <algorithm>
#include <cstring>

#include <QKeyEvent>
#include <QScrollBar>
#include <QTreeView>
#include <QWheelEvent>

#include "platform/toolkit/toolkit_listbrowser_model.h"
#include "platform/toolkit/toolkit_window.h"

// The view of a list browser; the wheel over it belongs to the window, never to the view. Return
// on a row is its double-click; a selection moved with the keys is a release like a click.
class ListBrowserView : public QTreeView {
public:
    // The gadget owns this view and destroys it in its own destructor, so the reference stays
    // valid for the view's whole life.
    explicit ListBrowserView(ListBrowserGadget& owner) : gadget(owner) {}
    using QTreeView::executeDelayedItemsLayout;

protected:
    // Qt passes an ignored wheel event on to the parent widget.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
    void keyPressEvent(QKeyEvent* event) override;

private:
    ListBrowserGadget& gadget;
};

namespace {

// Every living list browser: the constructor adds itself and the destructor takes itself out.
// FreeListBrowserNode walks the list to clear pointers to a node about to go.
std::vector<ListBrowserGadget*>& listBrowsers() {
    static std::vector<ListBrowserGadget*> gadgets;
    return gadgets;
}

}  // namespace

// Ties a program's list to a tree view. The nodes stay the program's; the gadget borrows them
// between attachLabels and detachLabels, and remembers the selected and top node across the gap.
// User actions arrive through the view's signals and leave through reportRowRelease, while changes
// made by the program move the view without a release.
struct ListBrowserGadget : Gadget {
    ListBrowserGadget() : Gadget(LISTBROWSER_CLASS), model(std::make_unique<ListBrowserModel>()),
                          view(std::make_unique<ListBrowserView>(*this)) {
        // Has to precede the connection to selectionModel() below, because setting a model gives
        // the view a new selection model.
        view->setModel(model.get());
        view->setHeaderHidden(true);
        // Lets the view take one row's height for all rows, which holds only while the rows really
        // are equally high.
        view->setUniformRowHeights(true);
        view->setAnimated(false);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Makes one step of the scroll bar equal one row; scrollOneLine and listTop both count on
        // it.
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setTextElideMode(Qt::ElideRight);
        view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The selected row stays highlighted as brightly when the window is not active.
        QPalette palette = view->palette();
        palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         palette.color(QPalette::Active, QPalette::HighlightedText));
        view->setPalette(palette);
        // Follows the current row as it moves, except while changingLabels is set: then the
        // gadget's own code is moving it and settles selectedNode itself.
        QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged,
                         [this](const QModelIndex& current) {
                             if (!changingLabels) selectedNode = model->nodeAt(current);
                         });
        QObject::connect(view.get(), &QTreeView::clicked,
                         [this](const QModelIndex& index) { reportRowRelease(index, LBRE_NORMAL); });
        QObject::connect(view.get(), &QTreeView::doubleClicked,
                         [this](const QModelIndex& index) { reportRowRelease(index, LBRE_DOUBLECLICK); });
        // Opening or closing a branch by hand is written into the node's flags, so
        // openBranchesByFlags restores the same tree when the list is attached again.
        QObject::connect(view.get(), &QTreeView::expanded, [this](const QModelIndex& index) {
            if (ListBrowserNode* node = model->nodeAt(index)) node->flags |= LBFLG_SHOWCHILDREN;
        });
        QObject::connect(view.get(), &QTreeView::collapsed, [this](const QModelIndex& index) {
            if (ListBrowserNode* node = model->nodeAt(index)) node->flags &= ~LBFLG_SHOWCHILDREN;
        });
        listBrowsers().push_back(this);
    }

    ~ListBrowserGadget() override {
        auto& gadgets = listBrowsers();
        gadgets.erase(std::remove(gadgets.begin(), gadgets.end(), this), gadgets.end());
        // Needs the view and model still alive, as it asks the view for its top row. It also
        // clears the nodes' attachedTo, which would otherwise point at a destroyed gadget.
        detachLabels();
        // The view reads from the model, so it goes first.
        view.reset();
        model.reset();
    }

    std::unique_ptr<ListBrowserModel> model;
    std::unique_ptr<ListBrowserView> view;
    // Kept while the labels are detached, so a list attached again shows the same row selected.
    ListBrowserNode* selectedNode = nullptr;
    // First row on screen when the labels were detached; attachLabels scrolls back to it and then
    // forgets it.
    ListBrowserNode* topNode = nullptr;
    // Set while the code itself changes rows or selection, so the currentRowChanged handler leaves
    // selectedNode alone.
    bool changingLabels = false;
    ULONG relEvent = LBRE_NORMAL;  // of the release the program took last

    QWidget* widget() override { return view.get(); }

    // The release carries the node's place in the whole list, not its place under its parent.
    // selectedNode is set first, so a program that answers the release by reading
    // LISTBROWSER_SelectedNode finds this row.
    void reportRowRelease(const QModelIndex& index, ULONG event) {
        ListBrowserNode* node = model->nodeAt(index);
        if (!node) return;
        selectedNode = node;
        reportRelease(static_cast<UWORD>(node->rowIndex), event);
    }

    // Selects a row of the attached list without a release; null clears the selection.
    void selectNode(ListBrowserNode* node) {
        // A node that is not attached here is only remembered; attachLabels selects it if its list
        // is attached later.
        if (!node || node->attachedTo != this) {
            if (!node && model->list()) view->selectionModel()->clear();
            selectedNode = node;
            return;
        }
        changingLabels = true;
        view->selectionModel()->setCurrentIndex(model->indexOfRow(node->rowIndex),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        changingLabels = false;
        selectedNode = node;
    }

    // Walks the parent links up to -1. For a node at row 2 whose parent is row 1, itself under row
    // 0, rows 1 and 0 are opened in that order. The flags are set too, so the branches stay open
    // after a new attach. The node must be attached, since rowIndex is used unchecked.
    void openBranchesAbove(ListBrowserNode& node) {
        const auto& rows = model->rows();
        for (int parent = rows[node.rowIndex].parent; parent >= 0; parent = rows[parent].parent) {
            rows[parent].node->flags |= LBFLG_SHOWCHILDREN;
            view->expand(model->indexOfRow(parent));
        }
    }

    // Scrolls without touching the selection; a node that is null or not attached here is ignored.
    void makeVisible(ListBrowserNode* node) {
        if (!node || node->attachedTo != this) return;
        openBranchesAbove(*node);
        view->scrollTo(model->indexOfRow(node->rowIndex));
    }

    void detachLabels() {
        // Doing nothing without a list matters for the usual detach, edit, attach sequence:
        // attachLabels detaches again, and this return keeps the topNode saved by the first
        // detach.
        if (!model->list()) return;
        changingLabels = true;
        // Has to be read before the model drops its rows; a point one pixel inside the corner
        // falls on the first row shown.
        topNode = model->nodeAt(view->indexAt(QPoint(1, 1)));
        model->detach();
        changingLabels = false;
    }

    // The order matters: rows first, then open branches, then selection, and scrolling last,
    // because a row's position depends on which branches are open.
    void attachLabels(List* list) {
        detachLabels();
        changingLabels = true;
        model->attach(list, this);
        openBranchesByFlags();
        // attachedTo tells whether the remembered node is in the new list. Reading it relies on
        // FreeListBrowserNode having cleared selectedNode and topNode for any node it deleted.
        if (selectedNode && selectedNode->attachedTo == this) {
            const QModelIndex selected = model->indexOfRow(selectedNode->rowIndex);
            view->selectionModel()->setCurrentIndex(selected, QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
        } else {
            selectedNode = nullptr;
        }
        if (topNode && topNode->attachedTo == this)
            view->scrollTo(model->indexOfRow(topNode->rowIndex), QAbstractItemView::PositionAtTop);
        topNode = nullptr;
        changingLabels = false;
    }

    // Starts from a freshly reset view, where every branch is closed, so no open flags means no
    // work. With 3 branches all flagged, one expandAll does it; with 1 of 3 flagged, that branch
    // is opened singly.
    void openBranchesByFlags() {
        size_t branches = 0, open = 0;
        for (const ListBrowserModel::Row& row : model->rows()) {
            // A negative value marks a row without children, whatever its flags say.
            if (row.children < 0) continue;
            ++branches;
            if (row.node->flags & LBFLG_SHOWCHILDREN) ++open;
        }
        if (open == 0) return;
        if (open == branches) {
            view->expandAll();
            return;
        }
        const auto& rows = model->rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].children >= 0 && (rows[i].node->flags & LBFLG_SHOWCHILDREN))
                view->setExpanded(model->indexOfRow(static_cast<int>(i)), true);
    }

    // Changes the view only; setBranchFlags has already updated the nodes. The guard keeps
    // selectedNode as it was if the current row moves when branches close.
    void showAllBranches(bool show) {
        changingLabels = true;
        if (show)
            view->expandAll();
        else
            view->collapseAll();
        changingLabels = false;
    }

    void scrollOneLine(int direction) {
        // Brings the scroll range up to date after recent row changes; setValue clamps to that
        // range, so a stale one could stop the scroll short.
        view->executeDelayedItemsLayout();
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(bar->value() + direction);
    }

    bool setAttribute(Tag tag, uintptr_t data) override {
        switch (tag) {
        case LISTBROWSER_Labels: {
            // A null list means detach: the program does this before editing the list, then passes
            // the list again.
            auto* list = reinterpret_cast<List*>(data);
            if (list)
                attachLabels(list);
            else
                detachLabels();
            return true;
        }
        case LISTBROWSER_Hierarchical: view->setRootIsDecorated(data != 0); return true;
        // The program hands over a Node pointer, so the value is read back as Node before the cast
        // down; getAttribute goes the other way.
        case LISTBROWSER_SelectedNode: selectNode(static_cast<ListBrowserNode*>(reinterpret_cast<Node*>(data))); return true;
        case LISTBROWSER_MakeVisible: makeVisible(static_cast<ListBrowserNode*>(reinterpret_cast<Node*>(data))); return true;
        case LISTBROWSER_ShowSelected: return true;
        case LISTBROWSER_Position:
            if (data == LBP_LINEUP) scrollOneLine(-1);
            else if (data == LBP_LINEDOWN) scrollOneLine(1);
            else return false;
            return true;
        default: return Gadget::setAttribute(tag, data);
        }
    }

    bool getAttribute(Tag tag, uintptr_t* storage) override {
        switch (tag) {
        case LISTBROWSER_SelectedNode: *storage = reinterpret_cast<uintptr_t>(static_cast<Node*>(selectedNode)); return true;
        case LISTBROWSER_Labels: *storage = reinterpret_cast<uintptr_t>(model->list()); return true;
        case LISTBROWSER_RelEvent: *storage = relEvent; return true;
        default: return Gadget::getAttribute(tag, storage);
        }
    }
};

std::unique_ptr<Object> newListBrowserObject(TagList tags) {
    auto object = std::make_unique<ListBrowserGadget>();
    applyAttributes(*object, tags);
    object->finishCreation();
    return object;
}

ListBrowserGadget* asListBrowser(Object* object) { return dynamic_cast<ListBrowserGadget*>(object); }

List* attachedList(ListBrowserGadget& gadget) { return gadget.model->list(); }

// One pass is enough because a parent comes before its children in the rows. With A open, B under
// it closed and C under B, A and B are visible and C is not, since B's children are not shown.
std::vector<ListBrowserRowView> listRowViews(ListBrowserGadget& gadget) {
    const auto& rows = gadget.model->rows();
    std::vector<ListBrowserRowView> views(rows.size());
    std::vector<char> childrenShown(rows.size(), 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int parent = rows[i].parent;
        views[i].node = rows[i].node;
        views[i].visible = parent < 0 || (views[parent].visible && childrenShown[parent]);
        views[i].selected = rows[i].node == gadget.selectedNode;
        if (rows[i].children >= 0)
            childrenShown[i] = gadget.view->isExpanded(gadget.model->indexOfRow(static_cast<int>(i)));
    }
    return views;
}

// The number of the top row counted over rows in open branches, as the bar moves by items; the
// pending layout is run first so the value is current.
LONG listTop(ListBrowserGadget& gadget) {
    gadget.view->executeDelayedItemsLayout();
    return gadget.view->verticalScrollBar()->value();
}

void ListBrowserView::keyPressEvent(QKeyEvent* event) {
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return never reaches QTreeView here, so the row gets just the double-click release.
    if (returnKey && currentIndex().isValid()) {
        gadget.reportRowRelease(currentIndex(), LBRE_DOUBLECLICK);
        event->accept();
        return;
    }
    const QModelIndex before = currentIndex();
    QTreeView::keyPressEvent(event);
    // Reports only when the key really moved to another row: Down on the last row gives no
    // release.
    if (currentIndex() != before && currentIndex().isValid()) gadget.reportRowRelease(currentIndex(), LBRE_NORMAL);
}

// Written when the release is handed out rather than when the click happens, so with a click and a
// double-click both waiting, the program reads the right kind for each. The window's forEachChild
// finds the list by its id.
void noteListReleaseTaken(WindowObject& window, UWORD id, ULONG listEvent) {
    window.forEachChild([id, listEvent](Object* child) {
        ListBrowserGadget* list = asListBrowser(child);
        if (list && list->id == id) list->relEvent = listEvent;
    });
}

// Takes a user's path through the view. Setting the current index without changingLabels lets the
// handler update selectedNode, and the emitted clicked signal reaches reportRowRelease through the
// constructor's connection.
bool selectListRow(ListBrowserGadget& gadget, Node* row) {
    auto* node = static_cast<ListBrowserNode*>(row);
    if (!node || node->attachedTo != &gadget || gadget.disabled || !gadget.view->isEnabled()) return false;
    gadget.openBranchesAbove(*node);
    const QModelIndex index = gadget.model->indexOfRow(node->rowIndex);
    gadget.view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    gadget.view->scrollTo(index);
    emit gadget.view->clicked(index);
    return true;
}

// Gives two releases, LBRE_NORMAL and then LBRE_DOUBLECLICK, as a real double-click would. The
// index is looked up after the first one.
bool doubleClickListRow(ListBrowserGadget& gadget, Node* row) {
    if (!selectListRow(gadget, row)) return false;
    emit gadget.view->doubleClicked(gadget.model->indexOfRow(static_cast<ListBrowserNode*>(row)->rowIndex));
    return true;
}

QWidget* listWheelTarget(ListBrowserGadget& gadget) { return gadget.view->viewport(); }

QTreeView* listBrowserView(ListBrowserGadget& gadget) { return gadget.view.get(); }

// ---- Nodes -----------------------------------------------------------------------------------

namespace {

// With copy the node keeps its own string; without it only the pointer is stored, and the caller
// must keep the text alive as long as the node uses it. Null becomes an empty string.
void setNodeText(ListBrowserNode& node, const char* text, bool copy) {
    if (!text) text = "";
    if (copy) {
        node.copiedText = text;
        // Taken after the assignment, which may move the string's buffer.
        node.text = node.copiedText.c_str();
    } else {
        node.copiedText.clear();
        node.text = text;
    }
    // Keeps the plain Exec node name equal to the row's text.
    node.ln_Name = const_cast<char*>(node.text);
}

void setNodeHint(ListBrowserNode& node, const char* hint, bool copy) {
    // The model reads the hint's first character without a null check, so null must not be stored.
    if (!hint) hint = "";
    if (copy) {
        node.copiedHint = hint;
        node.hint = node.copiedHint.c_str();
    } else {
        node.copiedHint.clear();
        node.hint = hint;
    }
}

void applyNodeAttributes(ListBrowserNode& node, std::initializer_list<TagItem> tags) {
    // Looked up before the loop, so LBNCA_CopyText covers text and hint wherever it stands among
    // the tags.
    const bool copy = tagData(tags, LBNCA_CopyText, 0) != 0;
    for (const TagItem& item : tags) {
        if (item.ti_Tag == TAG_DONE) break;
        switch (item.ti_Tag) {
        case LBNA_Generation: node.generation = static_cast<LONG>(item.ti_Data); break;
        case LBNA_Flags: node.flags = static_cast<ULONG>(item.ti_Data); break;
        case LBNA_UserData: node.userData = reinterpret_cast<void*>(item.ti_Data); break;
        case LBNCA_Text: setNodeText(node, reinterpret_cast<const char*>(item.ti_Data), copy); break;
        case LBNCA_FGPen: node.pen = static_cast<LONG>(item.ti_Data); break;
        case LBNCA_Glyph: node.glyph = static_cast<ULONG>(item.ti_Data); break;
        case LBNCA_HintInfo: setNodeHint(node, reinterpret_cast<const char*>(item.ti_Data), copy); break;
        default: break;
        }
    }
}

}  // namespace

// Supports one column and returns null for any other count. The caller owns the node and gives it
// back through FreeListBrowserNode.
Node* AllocListBrowserNode(UWORD columns, std::initializer_list<TagItem> tags) {
    if (columns != 1) return nullptr;
    auto node = std::make_unique<ListBrowserNode>();
    // Sets ln_Name to an empty string too, for a node created without a text tag.
    setNodeText(*node, "", false);
    applyNodeAttributes(*node, tags);
    return node.release();
}

void FreeListBrowserNode(Node* plain) {
    if (!plain) return;
    auto* node = static_cast<ListBrowserNode*>(plain);
    // A gadget must never keep a freed row on screen nor remember it as selected.
    if (node->attachedTo) node->attachedTo->detachLabels();
    // Must follow the detach, which may just have saved this very node as topNode. All gadgets are
    // searched, because one with its labels detached can still remember it.
    for (ListBrowserGadget* gadget : listBrowsers()) {
        if (gadget->selectedNode == node) gadget->selectedNode = nullptr;
        if (gadget->topNode == node) gadget->topNode = nullptr;
    }
    // Deleted as its full type, so the copied strings are released too.
    delete node;
}

// On a detached node the values are just stored. On an attached one the row is repainted and its
// branch opened or closed, but a new generation reshapes the tree only at the next attach.
void SetListBrowserNodeAttrs(Node* plain, std::initializer_list<TagItem> tags) {
    if (!plain) return;
    auto* node = static_cast<ListBrowserNode*>(plain);
    const ULONG flagsBefore = node->flags;
    applyNodeAttributes(*node, tags);
    ListBrowserGadget* gadget = node->attachedTo;
    if (!gadget) return;
    gadget->model->rowChanged(node->rowIndex);
    // The view is touched only when this bit changed, so altering a pen or text leaves the branch
    // alone.
    const ULONG shownNow = node->flags & LBFLG_SHOWCHILDREN;
    if (shownNow != (flagsBefore & LBFLG_SHOWCHILDREN))
        gadget->view->setExpanded(gadget->model->indexOfRow(node->rowIndex), shownNow != 0);
}

// Each tag's data is the address of a uintptr_t to fill; a null address is skipped and an unknown
// tag leaves its storage untouched. Signed values are widened, so a pen of -1 has to be cast back
// to LONG by the reader.
void GetListBrowserNodeAttrs(Node* plain, std::initializer_list<TagItem> tags) {
    if (!plain) return;
    auto* node = static_cast<ListBrowserNode*>(plain);
    for (const TagItem& item : tags) {
        if (item.ti_Tag == TAG_DONE) break;
        auto* storage = reinterpret_cast<uintptr_t*>(item.ti_Data);
        if (!storage) continue;
        switch (item.ti_Tag) {
        case LBNA_Generation: *storage = static_cast<uintptr_t>(node->generation); break;
        case LBNA_Flags: *storage = node->flags; break;
        case LBNA_UserData: *storage = reinterpret_cast<uintptr_t>(node->userData); break;
        case LBNCA_Text: *storage = reinterpret_cast<uintptr_t>(node->text); break;
        case LBNCA_FGPen: *storage = static_cast<uintptr_t>(node->pen); break;
        case LBNCA_Glyph: *storage = node->glyph; break;
        case LBNCA_HintInfo: *storage = reinterpret_cast<uintptr_t>(node->hint); break;
        default: break;
        }
    }
}

namespace {

// Sets the flag on all nodes, leaves included, then updates the view once. The gadget is found
// through the nodes, so a detached list just keeps the flags for its next attach.
void setBranchFlags(List* list, bool show) {
    if (!list || !list->lh_Head) return;
    ListBrowserGadget* gadget = nullptr;
    // An Exec list ends in a tail node without a successor, so an empty list stops here at once.
    for (Node* plain = list->lh_Head; plain->ln_Succ; plain = plain->ln_Succ) {
        auto* node = static_cast<ListBrowserNode*>(plain);
        if (show)
            node->flags |= LBFLG_SHOWCHILDREN;
        else
            node->flags &= ~LBFLG_SHOWCHILDREN;
        if (node->attachedTo) gadget = node->attachedTo;
    }
    if (gadget) gadget->showAllBranches(show);
}

}  // namespace

void ShowAllListBrowserChildren(List* list) { setBranchFlags(list, true); }
void HideAllListBrowserChildren(List* list) { setBranchFlags(list, false); }
