// A session script: one command a line, parsed into the records the session driver executes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class SessionVerb {
    Server,           // server HOST:PORT
    Mirror,           // mirror DIR
    Today,            // today DAY
    MakeFile,         // make-file PATH SIZE
    Start,            // start
    Requester,        // requester LABEL
    ChooseDir,        // choose-dir [DIR]  (no DIR: Cancel)
    Press,            // press [main|search|prefs] LABEL
    StopAfter,        // stop-after BYTES
    View,             // view LABEL
    Select,           // select PATH
    Type,             // type TEXT
    Close,            // close main|search|prefs|console
    Key,              // key [main|search|prefs] KEY
    Menu,             // menu [main|search|prefs] TITLE/ITEM
    DoubleClick,      // double-click PATH
    Fill,             // fill [main|search|prefs] LABEL = TEXT
    ExpectStatus,     // expect status TEXT
    ExpectRows,       // expect rows / DEPTH PEN TEXT ... / end
    ExpectRow,        // expect row PATH PEN
    ExpectFile,       // expect file PATH SIZE|absent
    ExpectDir,        // expect dir PATH
    ExpectConsole,    // expect console [TEXT]  (no TEXT: nothing was written)
    ExpectCommand,    // expect command TEXT
    ExpectRequester,  // expect requester TEXT
    ExpectPrefs,      // expect prefs LINE
    ExpectWindow,     // expect window main|search|prefs open|absent|never|transient|locked|unlocked
    ExpectMenu,       // expect menu [main|search|prefs] TITLE/ITEM enabled|disabled
    ExpectConsoleWindow,  // expect console-window open|closed, or holds TEXT
    ExpectField,      // expect field [main|search|prefs] LABEL = TEXT
    ExpectPlaceholder,    // expect placeholder [main|search|prefs] LABEL = TEXT
    ExpectView,       // expect view LABEL
    ExpectGreeting,   // expect greeting
    Screenshot,       // screenshot [main|search|prefs|console] FILE
    Show,             // show rows|status|console
};

struct ExpectedRow {
    int depth = 0;
    std::string pen;  // equal, changed, new, obsolete or -
    std::string text;
};

struct SessionCommand {
    int line = 0;             // 1-based line in the script
    SessionVerb verb = SessionVerb::Start;
    std::string source;       // the line as written, after ${NAME} replacement
    std::string window;       // the window named (main, search, prefs, console), or empty
    std::string text;         // the command's text argument
    std::string label;        // fill, expect field, expect placeholder: the gadget's label
    std::string pen;          // expect row: equal, changed, new, obsolete or -
    long long number = 0;     // today, stop-after, make-file and expect file (-1: absent)
    std::vector<ExpectedRow> rows;  // expect rows
};

struct ScriptError {
    int line = 0;
    std::string message;
};

// Looks up ${NAME}; none when the name is not defined.
using VariableLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Parses a whole script; false with the first error when a line cannot be understood.
bool parseSessionScript(std::string_view script, const VariableLookup& lookup,
                        std::vector<SessionCommand>& commands, ScriptError& error);

// Replaces every ${NAME} in line; false with a message when a name is unknown or unterminated.
bool expandVariables(std::string_view line, const VariableLookup& lookup, std::string& expanded,
                     std::string& message);

// Turns the escapes \n, \t and \\ of a console or requester text into their characters.
std::string unescapeText(std::string_view text);

// The pen names a row can have, in script spelling.
bool isPenName(std::string_view name);
