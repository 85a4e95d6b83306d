// The list browser's item model: rows, parents and children of the attached list, texts and pens by role.
#include "platform/toolkit/toolkit_listbrowser_model.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>

#include "platform/toolkit/toolkit_glyphs.h"
#include "platform/toolkit/toolkit_pens.h"
#include "platform/toolkit/toolkit_text.h"

// Turns a flat Exec list into the tree that Qt's model interface expects. rowTable holds the rows
// in list order and childLists holds the row numbers under each parent, with entry 0 for the top
// level. Each QModelIndex carries its rowTable number as internal id, so nodes, parents and
// children are found without a search. attach fills the tables and stamps each node with its
// gadget and row; detach undoes both, and has to run before another list is attached, because
// attach does not clear the old nodes.
void ListBrowserModel::attach(List* list, ListBrowserGadget* gadget) {
    beginResetModel();
    attachedList = list;
    rowTable.clear();
    // Entry 0 exists even without a list, so childrenOf can answer for the root at any time.
    childLists.assign(1, {});
    std::vector<int> openBranches;
    if (list && list->lh_Head) {
        for (Node* plain = list->lh_Head; plain->ln_Succ; plain = plain->ln_Succ) {
            auto* node = static_cast<ListBrowserNode*>(plain);
            // Closes branches that are not above this row. For generations 1, 2, 3, 2 with the
            // first two rows marked as branches, the fourth row drops row 1 (2 >= 2), keeps row 0
            // (1 < 2) and becomes its child.
            while (!openBranches.empty() && rowTable[openBranches.back()].node->generation >= node->generation)
                openBranches.pop_back();
            const int parent = openBranches.empty() ? -1 : openBranches.back();
            int siblings = 0;
            if (parent >= 0) {
                // The child list is made at the first child, so a row flagged LBFLG_HASCHILDREN
                // with nothing under it stays a leaf.
                if (rowTable[parent].children < 0) {
                    rowTable[parent].children = static_cast<int>(childLists.size());
                    childLists.emplace_back();
                }
                siblings = rowTable[parent].children;
            }
            const int rowIndex = static_cast<int>(rowTable.size());
            // The sibling count before this row is added is its position under the parent, so the
            // row must be built before its number is appended.
            rowTable.push_back(Row{node, parent, static_cast<int>(childLists[siblings].size()), -1});
            childLists[siblings].push_back(rowIndex);
            node->attachedTo = gadget;
            node->rowIndex = rowIndex;
            // Only flagged rows can become parents; a deeper row after an unflagged one goes under
            // the nearest flagged row of lower generation, or to the top level.
            if (node->flags & LBFLG_HASCHILDREN) openBranches.push_back(rowIndex);
        }
    }
    endResetModel();
}

void ListBrowserModel::detach() {
    beginResetModel();
    // Writes to every node, so all must still be alive; FreeListBrowserNode detaches before it
    // deletes.
    for (Row& row : rowTable) {
        row.node->attachedTo = nullptr;
        row.node->rowIndex = -1;
    }
    attachedList = nullptr;
    rowTable.clear();
    childLists.assign(1, {});
    endResetModel();
}

ListBrowserNode* ListBrowserModel::nodeAt(const QModelIndex& index) const {
    // An index kept from a longer list may point past the table, and then gives null.
    if (!index.isValid() || index.internalId() >= rowTable.size()) return nullptr;
    return rowTable[index.internalId()].node;
}

// The two numbers differ: in the 1, 2, 3, 2 example the fourth row has id 3 but is row 1 under its
// parent.
QModelIndex ListBrowserModel::indexOfRow(int rowIndex) const {
    if (rowIndex < 0 || rowIndex >= static_cast<int>(rowTable.size())) return {};
    return createIndex(rowTable[rowIndex].rowInParent, 0, quintptr(rowIndex));
}

void ListBrowserModel::rowChanged(int rowIndex) {
    const QModelIndex changed = indexOfRow(rowIndex);
    if (changed.isValid()) emit dataChanged(changed, changed);
}

// Null means no children. The pointer goes into childLists and holds only until the next attach or
// detach.
const std::vector<int>* ListBrowserModel::childrenOf(const QModelIndex& parent) const {
    if (!parent.isValid()) return &childLists[0];
    if (parent.column() != 0 || parent.internalId() >= rowTable.size()) return nullptr;
    const int children = rowTable[parent.internalId()].children;
    return children < 0 ? nullptr : &childLists[children];
}

QModelIndex ListBrowserModel::index(int row, int column, const QModelIndex& parent) const {
    const std::vector<int>* children = childrenOf(parent);
    if (!children || column != 0 || row < 0 || row >= static_cast<int>(children->size())) return {};
    return createIndex(row, 0, quintptr((*children)[row]));
}

QModelIndex ListBrowserModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() >= rowTable.size()) return {};
    // A top-level row has parent -1, for which indexOfRow returns the invalid index, Qt's root.
    return indexOfRow(rowTable[child.internalId()].parent);
}

int ListBrowserModel::rowCount(const QModelIndex& parent) const {
    const std::vector<int>* children = childrenOf(parent);
    return children ? static_cast<int>(children->size()) : 0;
}

int ListBrowserModel::columnCount(const QModelIndex&) const { return 1; }

bool ListBrowserModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant ListBrowserModel::data(const QModelIndex& index, int role) const {
    const ListBrowserNode* node = nodeAt(index);
    if (!node) return {};
    // A custom colour needs both the flag and a held pen; otherwise text falls back to the view's
    // own colour and the glyph to the palette's.
    const bool ownPen = (node->flags & LBFLG_CUSTOMPENS) && penIsHeld(node->pen);
    switch (role) {
    case Qt::DisplayRole: return textFromBytes(node->text);
    case Qt::ForegroundRole:
        if (ownPen) return QBrush(penColour(ULONG(node->pen)));
        return {};
    case Qt::DecorationRole:
        if (node->glyph == GLYPH_NONE) return {};
        return glyphIcon(node->glyph, ownPen ? penColour(ULONG(node->pen)) : QGuiApplication::palette().color(QPalette::Text));
    case Qt::ToolTipRole:
        if (!*node->hint) return {};
        return textFromBytes(node->hint);
    case Qt::AccessibleTextRole: {
        // Read out as one sentence: the row's text, then its hint, which says what the colour and mark mean.
        QString spoken = textFromBytes(node->text);
        // A text "Disk" with the hint "Full" and "Old" on two lines is spoken as "Disk. Full.
        // Old".
        if (*node->hint) spoken += QLatin1String(". ") + textFromBytes(node->hint).replace(QLatin1Char('\n'), QLatin1String(". "));
        return spoken;
    }
    default: return {};
    }
}

Qt::ItemFlags ListBrowserModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() >= rowTable.size()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Leaves say so, which spares the view from asking each of them for children.
    if (rowTable[index.internalId()].children < 0) flags |= Qt::ItemNeverHasChildren;
    return flags;
}
