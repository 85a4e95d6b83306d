// Recording doubles of the refresh, the entry commands and the search, for the dispatch tests.
#pragma once

#include <string>
#include <vector>

// Each call as "name state": state is busy, idle or initial (the controls) and "+pointer" when
// the busy pointer is on.
std::vector<std::string>& recordedCommands();
