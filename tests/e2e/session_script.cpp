// Parser of session scripts.
//
// Grammar, one command a line:
//   line     = blank* ( '#' anything | command )? blank*
//   command  = verb ( blank+ argument )?
// An "expect rows" line opens a block of "DEPTH PEN TEXT" lines closed by a line "end".
// ${NAME} is replaced from the lookup before a line is read; the text after the verb (and after
// the window name or the first field where a command has one) is taken as it is.
#include "session_script.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// Turns script text into SessionCommand records in one pass and stops at the first error.
// parseSessionScript cuts the text into lines, expands variables and trims, then hands the line to
// an open rows block or looks its verb up in one of two tables and lets readArguments fill the
// record. The helpers pass string_views into the expanded line, which lives for one turn of the
// loop, so what must outlast the turn is copied into the std::string fields of the record.
// readArguments reports a problem as a phrase without the verb; the caller puts the verb and the
// line number to it.
constexpr std::string_view kBlanks = " \t";

std::string_view trim(std::string_view text) {
    // Blanks inside the text stay as they are; a text of nothing but blanks gives an empty view.
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Splits off the first blank-separated word; rest is what follows it, leading blanks removed.
std::string_view firstWord(std::string_view text, std::string_view& rest) {
    // Expects text without leading blanks, as trim leaves it: a leading blank would give an empty
    // word.
    const auto end = text.find_first_of(kBlanks);
    if (end == std::string_view::npos) {
        rest = {};
        return text;
    }
    // Trims both ends but keeps inner runs of blanks, so "changed Bar.lha (800):   Bar game"
    // leaves "Bar.lha (800):   Bar game".
    rest = trim(text.substr(end));
    return text.substr(0, end);
}

// Accepts a decimal number that fills the whole text. A minus sign is read, so callers check the
// range themselves; a value too large for long long fails.
bool parseNumber(std::string_view text, long long& number) {
    if (text.empty())
        return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops at the first character that is no digit and still reports success: "12x"
    // gives 12 with ptr at the x. The comparison with the end is what refuses it.
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Leaves out "console", which just some commands take; those test for it on their own.
bool isWindowName(std::string_view name) { return name == "main" || name == "search" || name == "prefs"; }

// Splits "LABEL = TEXT" at its first " = "; TEXT may be empty.
bool splitLabelAndText(std::string_view rest, SessionCommand& command) {
    // Looks for " =" without the blank behind it, because trimming has already cut "Server: = "
    // down to "Server: =", which must still give an empty text.
    const auto equals = rest.find(" =");
    if (equals == std::string_view::npos || equals == 0) return false;
    const auto after = rest.substr(equals + 2);
    // The sign must end the text or be followed by a blank. Since the first " =" decides, "Server:
    // = a = b" gives the label "Server:" and the text "a = b".
    if (!after.empty() && after.front() != ' ' && after.front() != '\t') return false;
    command.label = trim(rest.substr(0, equals));
    command.text = trim(after);
    return true;
}

// Takes a leading window name off rest when something follows it.
void takeWindowName(std::string_view& rest, SessionCommand& command, bool consoleToo) {
    std::string_view tail;
    const auto word = firstWord(rest, tail);
    // Without a tail the word is the argument itself: "press main" presses a label called main,
    // while "press main OK" names the window. It follows that rest is never emptied here.
    if ((isWindowName(word) || (consoleToo && word == "console")) && !tail.empty()) {
        command.window = word;
        rest = tail;
    }
}

// A row of the verb tables; the names are string literals, so the views stay valid for the whole
// run.
struct VerbName {
    std::string_view name;
    SessionVerb verb;
};

// The array's length is deduced from its entries, so a new verb needs just its line here and a
// case in readArguments. "expect" is missing because the parser handles it before it searches this
// table.
constexpr std::array kVerbs{
    VerbName{"server", SessionVerb::Server},         VerbName{"mirror", SessionVerb::Mirror},
    VerbName{"today", SessionVerb::Today},           VerbName{"make-file", SessionVerb::MakeFile},
    VerbName{"start", SessionVerb::Start},           VerbName{"requester", SessionVerb::Requester},
    VerbName{"choose-dir", SessionVerb::ChooseDir},  VerbName{"press", SessionVerb::Press},
    VerbName{"stop-after", SessionVerb::StopAfter},  VerbName{"view", SessionVerb::View},
    VerbName{"select", SessionVerb::Select},         VerbName{"type", SessionVerb::Type},
    VerbName{"close", SessionVerb::Close},           VerbName{"screenshot", SessionVerb::Screenshot},
    VerbName{"show", SessionVerb::Show},            VerbName{"key", SessionVerb::Key},
    VerbName{"menu", SessionVerb::Menu},            VerbName{"double-click", SessionVerb::DoubleClick},
    VerbName{"fill", SessionVerb::Fill},
};

// The words that follow "expect". They need a table of their own because requester, view and menu
// also exist as plain commands with other verbs.
constexpr std::array kExpectations{
    VerbName{"status", SessionVerb::ExpectStatus},       VerbName{"rows", SessionVerb::ExpectRows},
    VerbName{"row", SessionVerb::ExpectRow},             VerbName{"file", SessionVerb::ExpectFile},
    VerbName{"console", SessionVerb::ExpectConsole},     VerbName{"command", SessionVerb::ExpectCommand},
    VerbName{"requester", SessionVerb::ExpectRequester}, VerbName{"prefs", SessionVerb::ExpectPrefs},
    VerbName{"window", SessionVerb::ExpectWindow},       VerbName{"greeting", SessionVerb::ExpectGreeting},
    VerbName{"dir", SessionVerb::ExpectDir},             VerbName{"view", SessionVerb::ExpectView},
    VerbName{"menu", SessionVerb::ExpectMenu},           VerbName{"console-window", SessionVerb::ExpectConsoleWindow},
    VerbName{"field", SessionVerb::ExpectField},         VerbName{"placeholder", SessionVerb::ExpectPlaceholder},
};

// Compares whole names with regard to case, so "console" does not match "console-window". The
// length is a template parameter so that both tables can share the search.
template <size_t N>
std::optional<SessionVerb> findVerb(const std::array<VerbName, N>& table, std::string_view name) {
    for (const auto& entry : table)
        if (entry.name == name)
            return entry.verb;
    return std::nullopt;
}

// Fills the fields of one command from the text after its verb; an error message or empty.
std::string readArguments(SessionCommand& command, std::string_view rest) {
    std::string_view tail;
    // A case writes just the fields its verb uses; the others keep their defaults, an empty string
    // or 0.
    switch (command.verb) {
    case SessionVerb::Start:
    case SessionVerb::ExpectGreeting:
    case SessionVerb::ExpectRows:
        return rest.empty() ? "" : "takes no argument";
    case SessionVerb::Today:
    case SessionVerb::StopAfter:
        // "-5" parses as a number and is turned down by the range check.
        if (!parseNumber(rest, command.number) || command.number < 0)
            return "needs a number";
        return "";
    case SessionVerb::MakeFile: {
        const auto path = firstWord(rest, tail);
        // The path ends at the first blank and the tail must be the number alone, so "a b 12"
        // fails on the tail "b 12".
        if (path.empty() || !parseNumber(tail, command.number) || command.number < 0)
            return "needs a path and a size";
        command.text = path;
        return "";
    }
    case SessionVerb::ExpectFile: {
        const auto path = firstWord(rest, tail);
        if (path.empty())
            return "needs a path and a size or 'absent'";
        command.text = path;
        // -1 can stand for a missing file because a negative size in the script is refused below.
        if (tail == "absent")
            command.number = -1;
        else if (!parseNumber(tail, command.number) || command.number < 0)
            return "needs a size or 'absent' after the path";
        return "";
    }
    case SessionVerb::ExpectRow: {
        const auto path = firstWord(rest, tail);
        // The tail must be the pen name and nothing more, so a path with a blank in it cannot be
        // written here.
        if (path.empty() || !isPenName(tail))
            return "needs a path and a pen (equal, changed, new, obsolete or -)";
        command.text = path;
        command.pen = tail;
        return "";
    }
    case SessionVerb::Press:
    case SessionVerb::Screenshot:
    case SessionVerb::Key:
    case SessionVerb::Menu:
        // Screenshot is the one command of this group that may name the console. The test for an
        // empty rest still works afterwards, as taking the window name leaves something behind.
        takeWindowName(rest, command, command.verb == SessionVerb::Screenshot);
        if (rest.empty())
            return command.verb == SessionVerb::Screenshot ? "needs a file" : "needs a label, a key or a menu item";
        command.text = rest;
        return "";
    case SessionVerb::Fill:
    case SessionVerb::ExpectField:
    case SessionVerb::ExpectPlaceholder:
        // The window name has to go first, or "prefs Server: = x" would give the label "prefs
        // Server:".
        takeWindowName(rest, command, false);
        if (!splitLabelAndText(rest, command))
            return "needs LABEL = TEXT";
        return "";
    case SessionVerb::ExpectMenu: {
        takeWindowName(rest, command, false);
        // Splits at the last blank, since the item may hold blanks itself: "Commands/Download
        // Changed enabled" gives the item "Commands/Download Changed" and the state "enabled".
        const auto blank = rest.find_last_of(kBlanks);
        if (blank == std::string_view::npos)
            return "needs a menu item and enabled or disabled";
        const auto state = rest.substr(blank + 1);
        if (state != "enabled" && state != "disabled")
            return "needs enabled or disabled after the menu item";
        command.text = trim(rest.substr(0, blank));
        // The pen field carries the state word for this verb, not a colour.
        command.pen = state;
        return "";
    }
    case SessionVerb::ExpectConsoleWindow: {
        const auto word = firstWord(rest, tail);
        // "open" and "closed" must stand alone; with more text behind them they end in the error
        // below.
        if ((word == "open" || word == "closed") && tail.empty()) {
            command.window = word;
            return "";
        }
        if (word != "holds" || tail.empty())
            return "needs open, closed, or holds TEXT";
        // window holds the word open, closed or holds for this verb, not the name of a window.
        command.window = word;
        command.text = unescapeText(tail);
        return "";
    }
    case SessionVerb::Close:
        if (!isWindowName(rest) && rest != "console")
            return "needs main, search, prefs or console";
        command.window = rest;
        return "";
    case SessionVerb::ExpectWindow: {
        const auto name = firstWord(rest, tail);
        static constexpr std::array<std::string_view, 6> states{"open", "absent", "never", "transient", "locked", "unlocked"};
        // The whole tail is compared, so exactly one state is accepted. The state goes to text and
        // the window's name to window.
        if (!isWindowName(name) || std::find(states.begin(), states.end(), tail) == states.end())
            return "needs a window (main, search, prefs) and open, absent, never, transient, locked or unlocked";
        command.window = name;
        command.text = tail;
        return "";
    }
    case SessionVerb::Show:
        if (rest != "rows" && rest != "status" && rest != "console")
            return "needs rows, status or console";
        command.text = rest;
        return "";
    case SessionVerb::Requester:
    case SessionVerb::Server:
    case SessionVerb::Mirror:
    case SessionVerb::View:
    case SessionVerb::Select:
    case SessionVerb::DoubleClick:
    case SessionVerb::ExpectPrefs:
    case SessionVerb::ExpectDir:
    case SessionVerb::ExpectView:
        // These arguments are taken literally; a backslash in them is not an escape.
        if (rest.empty())
            return "needs an argument";
        command.text = rest;
        return "";
    case SessionVerb::ExpectConsole:
        // An empty argument is allowed and leaves text empty, unlike for the requester below.
        command.text = unescapeText(rest);
        return "";
    case SessionVerb::ExpectRequester:
        if (rest.empty())
            return "needs a text";
        command.text = unescapeText(rest);
        return "";
    case SessionVerb::ChooseDir:
    case SessionVerb::Type:
    case SessionVerb::ExpectStatus:
    case SessionVerb::ExpectCommand:
        // Nothing is checked, so an empty text reaches the driver; for choose-dir it has a meaning
        // of its own.
        command.text = rest;
        return "";
    }
    // The verbs of both tables return above. One added to a table without a case here is refused
    // with this message.
    return "is not known";
}

// One line of an "expect rows" block: DEPTH PEN TEXT.
bool readExpectedRow(std::string_view line, ExpectedRow& row) {
    std::string_view rest;
    const auto depth = firstWord(line, rest);
    long long number = 0;
    // The range keeps the later cast to int exact; depth 0 is refused because the top level is 1.
    if (!parseNumber(depth, number) || number < 1 || number > 1000)
        return false;
    std::string_view text;
    const auto pen = firstWord(rest, text);
    if (!isPenName(pen))
        return false;
    // The row is written after all checks, so a failed line leaves it untouched. The text may be
    // empty, as in "1 -".
    row.depth = static_cast<int>(number);
    row.pen = pen;
    row.text = text;
    return true;
}

}  // namespace

// The one list of pen names, used for rows of a block and for "expect row"; the error messages of
// both spell it out again.
bool isPenName(std::string_view name) {
    return name == "equal" || name == "changed" || name == "new" || name == "obsolete" || name == "-";
}

std::string unescapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        // Stepping over the escaped character keeps it from being read twice: two backslashes and
        // an n give one backslash and the letter n, not a line break.
        const char next = text[++i];
        if (next == 'n')
            out += '\n';
        else if (next == 't')
            out += '\t';
        else if (next == '\\')
            out += '\\';
        else {
            // An unknown escape keeps both characters, so \x stays \x.
            out += '\\';
            out += next;
        }
    }
    return out;
}

// Copies the line from left to right, putting in values as it meets them. On failure expanded
// holds the part done so far and message tells why.
bool expandVariables(std::string_view line, const VariableLookup& lookup, std::string& expanded,
                     std::string& message) {
    expanded.clear();
    size_t pos = 0;
    while (pos < line.size()) {
        const auto open = line.find("${", pos);
        // A lone $ without a brace is ordinary text.
        if (open == std::string_view::npos) {
            expanded.append(line.substr(pos));
            break;
        }
        expanded.append(line.substr(pos, open - pos));
        // The first closing brace ends the name, so names do not nest. An empty name is passed to
        // the lookup like any other.
        const auto close = line.find('}', open + 2);
        if (close == std::string_view::npos) {
            message = "'${' without '}'";
            return false;
        }
        const std::string name(line.substr(open + 2, close - open - 2));
        const auto value = lookup(name);
        if (!value) {
            message = "${" + name + "} is not set";
            return false;
        }
        expanded.append(*value);
        // Goes on behind the brace in the original line, so a value that itself contains ${ is not
        // expanded again.
        pos = close + 1;
    }
    return true;
}

// On failure commands still holds the commands read before the bad line.
bool parseSessionScript(std::string_view script, const VariableLookup& lookup,
                        std::vector<SessionCommand>& commands, ScriptError& error) {
    commands.clear();
    // Points into commands, which may move its elements when it grows. It stays valid because a
    // block's lines go to the row list and nothing is added to commands until "end".
    SessionCommand* openRows = nullptr;  // the "expect rows" block being read
    int lineNumber = 0;
    size_t pos = 0;
    bool started = false;
    while (pos < script.size()) {
        // Counts blank and comment lines too, so the numbers match the script as written.
        ++lineNumber;
        auto end = script.find('\n', pos);
        if (end == std::string_view::npos)
            end = script.size();
        auto raw = script.substr(pos, end - pos);
        // After a last line without a line break this lies beyond the script and ends the loop; a
        // final line break adds no extra empty line.
        pos = end + 1;
        // A carriage return is not among the blanks trim removes, so "today 11047\r" would fail as
        // a number without this.
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);

        std::string expanded;
        // Comes before the comment test, so variables in comment lines must be defined as well.
        if (!expandVariables(raw, lookup, expanded, error.message)) {
            error.line = lineNumber;
            return false;
        }
        const auto line = trim(expanded);
        // Just a # at the start of the line makes a comment; "type #?foo" keeps its text.
        if (line.empty() || line.front() == '#')
            continue;

        // An open block takes the line before any verb is looked up, so a command inside it is
        // read as a bad row.
        if (openRows) {
            if (line == "end") {
                openRows = nullptr;
                continue;
            }
            ExpectedRow row;
            if (!readExpectedRow(line, row)) {
                error = {lineNumber, "a row is DEPTH PEN TEXT (PEN: equal, changed, new, obsolete or -), or 'end'"};
                return false;
            }
            openRows->rows.push_back(std::move(row));
            continue;
        }

        SessionCommand command;
        command.line = lineNumber;
        command.source = line;
        std::string_view rest;
        const auto verbName = firstWord(line, rest);
        std::optional<SessionVerb> verb;
        if (verbName == "expect") {
            std::string_view afterKind;
            const auto kind = firstWord(rest, afterKind);
            verb = findVerb(kExpectations, kind);
            // From here both branches leave in rest just what follows the verb, as readArguments
            // expects.
            rest = afterKind;
            if (!verb) {
                error = {lineNumber, "unknown expectation '" + std::string(kind) + "'"};
                return false;
            }
        } else {
            verb = findVerb(kVerbs, verbName);
            if (!verb) {
                error = {lineNumber, "unknown command '" + std::string(verbName) + "'"};
                return false;
            }
        }
        command.verb = *verb;
        // Joins verb and phrase, for example "today needs a number"; for an expectation the verb
        // shown is "expect".
        if (const auto problem = readArguments(command, rest); !problem.empty()) {
            error = {lineNumber, std::string(verbName) + " " + problem};
            return false;
        }
        if (command.verb == SessionVerb::Start) {
            // Refuses a second start; a script with none is accepted.
            if (started) {
                error = {lineNumber, "a session starts the program once"};
                return false;
            }
            started = true;
        }
        commands.push_back(std::move(command));
        // The address is taken from the vector, as the local command has been moved from and ends
        // with this turn.
        if (commands.back().verb == SessionVerb::ExpectRows)
            openRows = &commands.back();
    }
    // Reports the line that opened the block, not the end of the script where the lack is noticed.
    if (openRows) {
        error = {openRows->line, "'expect rows' without 'end'"};
        return false;
    }
    return true;
}
