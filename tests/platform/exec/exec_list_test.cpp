// Exec lists: the empty header, appending, unlinking and taking the first node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exec/exec.h"

namespace {

// Reads the list's names from either end, so that the tests can compare the forward and the
// backward links after nodes are added and removed. Each walk stops at the header's own end
// marker, recognised by its null link, and never reads a name from it; an empty list therefore
// gives no names.
std::vector<std::string> namesOf(const List& list) {
    std::vector<std::string> names;
    for (Node* node = list.lh_Head; node->ln_Succ != nullptr; node = node->ln_Succ) names.emplace_back(node->ln_Name);
    return names;
}

std::vector<std::string> namesBackwards(const List& list) {
    std::vector<std::string> names;
    for (Node* node = list.lh_TailPred; node->ln_Pred != nullptr; node = node->ln_Pred) names.emplace_back(node->ln_Name);
    return names;
}

TEST(ExecList, NodesLinkBothWaysThroughTheHeader) {
    char a[] = "a", b[] = "b", c[] = "c";
    Node nodes[3];
    nodes[0].ln_Name = a;
    nodes[1].ln_Name = b;
    nodes[2].ln_Name = c;
    List list;
    NewList(&list);
    EXPECT_TRUE(IsListEmpty(&list));
    EXPECT_EQ(RemHead(&list), nullptr);
    for (Node& node : nodes) AddTail(&list, &node);
    EXPECT_FALSE(IsListEmpty(&list));
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(namesBackwards(list), (std::vector<std::string>{"c", "b", "a"}));

    Remove(&nodes[1]);
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(namesBackwards(list), (std::vector<std::string>{"c", "a"}));
    // Removing the last node must also move the header's tail link, which the backward walk starts
    // from and the next AddTail relies on.
    Remove(&nodes[2]);
    EXPECT_EQ(namesBackwards(list), (std::vector<std::string>{"a"}));
    AddTail(&list, &nodes[1]);
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"a", "b"}));

    EXPECT_EQ(RemHead(&list), &nodes[0]);
    EXPECT_EQ(RemHead(&list), &nodes[1]);
    EXPECT_EQ(RemHead(&list), nullptr);
    EXPECT_TRUE(IsListEmpty(&list));
    // A list emptied through RemHead must accept nodes again without another NewList.
    AddTail(&list, &nodes[2]);
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"c"}));
}

}  // namespace
