// Test helpers for the repository tree: a text picture of a tree and a check of its invariants.
#pragma once

#include <string>
#include <string_view>

#include "repository/repo_tree.h"

// One line per entry, two blanks of indent per level: "name/" for a directory, then size,
// status and the description in quotes when there is one.
std::string describeTree(const RepoDir& level);
// Empty when every level keeps its order, links, back-links and lookup; else the first fault.
std::string checkTree(const RepoDir& root);
// Parses text from an exactly sized heap copy, so a read past its end is caught by AddressSanitizer.
bool parseIndexText(RepoDir& root, std::string_view text);
