// The worked example tree of the index comparison, built directly with the tree operations.
#pragma once

#include "repository/repo_tree.h"

// game/puzzle: Bar.lha 800 Changed ' Bar game', Bar_lha.readme 0 New, Foo.lha 1000 Equal
// ' Find the foo', Foo_lha.readme 200 Equal, Old.lha 300 Obsolete; util/arc: Baz.lha 50 New,
// Baz_lha.readme 0 New. game and puzzle are Obsolete, util and arc New.
void buildExampleTree(RepoDir& root);
