// Exec lists: a header that doubles as the head and tail nodes of a double-linked list.
#include <cstddef>
#include <cstring>

#include "platform/exec/exec.h"

namespace {

// The header's links are reached as node links; copying the pointer bytes keeps that well defined.
Node* linkAt(const void* node, size_t offset) {
    Node* link = nullptr;
    std::memcpy(&link, static_cast<const char*>(node) + offset, sizeof link);
    return link;
}

void setLinkAt(void* node, size_t offset, Node* link) {
    std::memcpy(static_cast<char*>(node) + offset, &link, sizeof link);
}

Node* successor(const Node* node) { return linkAt(node, offsetof(Node, ln_Succ)); }
Node* predecessor(const Node* node) { return linkAt(node, offsetof(Node, ln_Pred)); }
void setSuccessor(Node* node, Node* link) { setLinkAt(node, offsetof(Node, ln_Succ), link); }
void setPredecessor(Node* node, Node* link) { setLinkAt(node, offsetof(Node, ln_Pred), link); }

Node* headNode(List* list) { return reinterpret_cast<Node*>(&list->lh_Head); }
Node* tailNode(List* list) { return reinterpret_cast<Node*>(&list->lh_Tail); }

}  // namespace

// A head node's ln_Pred and a tail node's ln_Succ are both lh_Tail. The single null stored there
// therefore ends the list in both directions, which works only while List lays out its links
// exactly as Node does.
static_assert(offsetof(List, lh_Tail) - offsetof(List, lh_Head) == offsetof(Node, ln_Pred),
              "the header's head and tail nodes must overlap as Exec expects");
static_assert(offsetof(List, lh_TailPred) - offsetof(List, lh_Tail) == offsetof(Node, ln_Pred),
              "the header's head and tail nodes must overlap as Exec expects");

void NewList(List* list) {
    list->lh_Head = tailNode(list);
    list->lh_Tail = nullptr;
    list->lh_TailPred = headNode(list);
}

// An empty list needs no special case: last is then the head node, so setting its successor writes
// lh_Head.
void AddTail(List* list, Node* node) {
    Node* last = list->lh_TailPred;
    setSuccessor(node, tailNode(list));
    setPredecessor(node, last);
    setSuccessor(last, node);
    list->lh_TailPred = node;
}

// Needs no list header, because a neighbour may be the header's own head or tail node. The removed
// node keeps its old links.
void Remove(Node* node) {
    Node* next = successor(node);
    Node* previous = predecessor(node);
    setSuccessor(previous, next);
    setPredecessor(next, previous);
}

Node* RemHead(List* list) {
    Node* first = list->lh_Head;
    // In an empty list first is the tail node, whose successor is the null lh_Tail. A linked node
    // has at least the tail node after it.
    if (successor(first) == nullptr) return nullptr;
    Remove(first);
    return first;
}
