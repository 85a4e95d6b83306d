// The entry list as a session script reads it: rows as "DEPTH PEN TEXT" and rows found by path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/toolkit_testing.h"
#include "session_script.h"

// The script's name of a row colour (0xRRGGBB, -1 for a row without a pen of its own).
std::string penName(LONG rgb);

// A row as a script line: "DEPTH PEN TEXT".
std::string rowLine(int depth, std::string_view pen, std::string_view text);

// The name a path component is matched against: a directory row's text, an archive row's text
// up to " (".
std::string_view rowName(std::string_view text);

// The index of the row of PATH (components joined by '/'), walking the rows by depth: each
// component is looked for among the rows one level deeper below the row of the one before.
std::optional<size_t> findRowByPath(const std::vector<TkRow>& rows, std::string_view path);

// Empty when the rows are as expected, else what differs first, in one line. actualPens holds
// the pen name of each actual row.
std::string compareRows(const std::vector<ExpectedRow>& expected, const std::vector<TkRow>& actual,
                        const std::vector<std::string>& actualPens);
