// The item model over an attached Exec list of list-browser nodes: a tree built once at attach.
#pragma once

#include <vector>

#include <QAbstractItemModel>

#include "platform/toolkit/toolkit_listbrowser.h"

class ListBrowserModel : public QAbstractItemModel {
public:
    struct Row {
        ListBrowserNode* node = nullptr;
        int parent = -1;       // row index of the parent; -1 at the top level
        int rowInParent = 0;
        int children = -1;     // index into childLists; -1 without children
    };

    // Builds the tree of the list in one pass: a node with the has-children flag takes the
    // following nodes of a higher generation as its children.
    void attach(List* list, ListBrowserGadget* gadget);
    void detach();

    List* list() const { return attachedList; }
    const std::vector<Row>& rows() const { return rowTable; }
    ListBrowserNode* nodeAt(const QModelIndex& index) const;
    QModelIndex indexOfRow(int rowIndex) const;
    // Tells the view that a row's text or pen changed.
    void rowChanged(int rowIndex);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const std::vector<int>* childrenOf(const QModelIndex& parent) const;

    List* attachedList = nullptr;
    std::vector<Row> rowTable;
    // childLists[0] is the top level; the others belong to rows with children.
    std::vector<std::vector<int>> childLists = std::vector<std::vector<int>>(1);
};
