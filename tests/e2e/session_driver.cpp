// The session driver: executes script commands whenever the program waits for a person.
#include "session_driver.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <system_error>

#include "app/greeting.h"
#include "ui/program_entry.h"
#include "platform/dos/dos_testing.h"
#include "session_rows.h"
#include "ui/gui_context.h"

namespace fs = std::filesystem;

namespace {

// The position in this array is the index handed to the view chooser, so the order must match the
// chooser's entries: "New" is picked as 2 and "Search Results" as 6.
constexpr std::array<std::string_view, 7> kViewLabels{"All", "Downloaded", "New", "Changed", "New+Changed",
                                                      "Obsolete", "Search Results"};

// The greeting hook is a plain function without a context argument, so it reaches the driver
// through this pointer. It is set just around programEntry() and null otherwise.
SessionDriver* activeDriver = nullptr;

void onGreetingStep(Window*, int step) {
    if (activeDriver)
        activeDriver->greetingStep(step);
}

// The window each script name stands for, by title.
std::string titleOfWindow(const std::string& name) {
    if (name == "main")
        return "RavelportGUI";
    if (name == "search")
        return "Search";
    // Every name other than the two above ends up here, an empty one and "console" included, so
    // code that gives those a different meaning must test for them before it looks a window up.
    return "Prefs";
}

// Tells which commands stand for the person acting. The requester loops stop at such a command
// without consuming it; verbs that are not listed, such as the checks, run while the requester is
// still up.
bool isInputVerb(SessionVerb verb) {
    switch (verb) {
    case SessionVerb::Press:
    case SessionVerb::View:
    case SessionVerb::Select:
    case SessionVerb::Type:
    case SessionVerb::Close:
    case SessionVerb::Requester:
    case SessionVerb::ChooseDir:
    case SessionVerb::Key:
    case SessionVerb::Menu:
    case SessionVerb::DoubleClick:
        return true;
    default:
        return false;
    }
}

// A requester's result for the gadget with that label: 1 for the first ... 0 for the last.
std::optional<LONG> requesterResult(const std::string& gadgets, const std::string& label) {
    // "key Return": the person presses the key in the requester, and the gadget it presses answers.
    if (label.rfind("key ", 0) == 0) {
        // The four characters of "key " are cut off, leaving the key's name. An empty result means
        // the key was not taken, and the callers report that as a failure.
        if (!tkPressRequesterKey(label.substr(4)))
            return std::nullopt;
        return 0;
    }
    std::vector<std::string> labels;
    size_t pos = 0;
    // Splits at the bars: "*Yes|No" becomes "Yes" and "No". Text without a bar gives one label, so
    // the vector has at least one entry afterwards.
    while (true) {
        const auto bar = gadgets.find('|', pos);
        labels.push_back(gadgets.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos));
        // The default gadget's mark is no part of its label.
        if (labels.back().rfind('*', 0) == 0)
            labels.back().erase(0, 1);
        if (bar == std::string::npos)
            break;
        pos = bar + 1;
    }
    // With "Yes|No|Cancel", Yes gives 1, No gives 2 and Cancel, being last, gives 0. A single
    // gadget is also the last one and gives 0. If two labels are equal, the first one counts.
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == label)
            return i + 1 == labels.size() ? 0 : static_cast<LONG>(i + 1);
    return std::nullopt;
}

// Quotes a text for a failure report and writes each line break as \n, so that a text of several
// lines still fits on one line of output.
std::string shown(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

}  // namespace

// The driver later keeps pointers to elements of commands_, so the vector must not change once it
// is stored here. The script's directory is made absolute now, so a later change of the working
// directory does not move the paths taken from the script.
SessionDriver::SessionDriver(std::vector<SessionCommand> commands, const fs::path& scriptPath)
    : commands_(std::move(commands)),
      scriptName_(scriptPath.filename().string()),
      scriptDirectory_(fs::absolute(scriptPath).parent_path()) {}

// The directory is kept until the driver goes, not just until the program ends, because "expect
// prefs" may still read the preferences file after that. File system errors land in the error code
// and do not throw out of the destructor.
SessionDriver::~SessionDriver() {
    if (!progDir_.empty()) {
        std::error_code ignored;
        fs::remove_all(progDir_, ignored);
    }
}

// Plays the commands outside the program's run: the settings before start and the checks after the
// end. In between, startProgram() blocks, and the callbacks take commands through the same next_.
// If start is command 2 and the callbacks use up 3 to 7, this loop goes on with 8.
SessionResult SessionDriver::run() {
    while (next_ < commands_.size()) {
        // next_ moves on before the command runs, since startProgram() comes back into this object
        // and reads next_. Otherwise the first wait would find the start command again.
        const auto& command = commands_[next_++];
        if (command.verb == SessionVerb::Start)
            startProgram(command);
        else
            execute(command);
    }
    // A script that holds nothing but settings would otherwise finish without any failure,
    // although it tested nothing.
    if (phase_ == Phase::Before)
        fail(nullptr, "the script never starts the program");
    return result_;
}

// Prepares a fresh PROGDIR:, the clock and the console, then runs the program to its end inside
// this call. All of the setup has to come before programEntry(), which returns only when the
// program is over.
void SessionDriver::startProgram(const SessionCommand& command) {
    std::string pattern = (fs::temp_directory_path() / "ravelport-progdir-XXXXXX").string();
    // mkdtemp() replaces the X characters in place, so it needs the string's own writable buffer;
    // afterwards pattern holds the real directory name.
    if (!mkdtemp(pattern.data())) {
        fail(&command, "no temporary directory for PROGDIR:");
        return;
    }
    progDir_ = pattern;
    dosSetAssign("PROGDIR", progDir_.string());
    {
        // The enclosing block closes the stream, so the whole file is written out before the
        // program starts. The path and server lines appear only if the script has set them.
        std::ofstream prefs(progDir_ / "ravelportgui.prefs", std::ios::binary);
        prefs << "; RavelportGUI\n; Preferences file\n\n";
        if (mirror_)
            prefs << "RAVELPORTPATH=" << mirror_->string() << "/\n";
        if (server_)
            prefs << "RAVELPORTSERVER=" << *server_ << "\n";
    }
    if (today_) {
        dosUseVirtualClock(true);
        struct DateStamp date;
        date.ds_Days = static_cast<LONG>(*today_);
        dosSetVirtualDate(date);
    }
    dosRecordCommands();
    dosCaptureConsole(true);
    // Drops what was captured before this point, so the console checks begin with the program's
    // own output.
    dosTakeConsole();
    // The session plays the program as started from the desktop, whose console is a window.
    dosTreatStdoutAsTerminal(false);

    // The pointer is set before the hook that uses it is installed, and below it is cleared after
    // the hook has been removed.
    activeDriver = this;
    setGreetingStepHook(onGreetingStep);
    tkSetPerson(this);
    phase_ = Phase::Running;
    // From here on the toolkit drives the session: it calls waitingForInput(), the two requester
    // methods and polling() on this object, and those execute the script's next commands.
    programEntry();
    phase_ = Phase::Ended;
    tkSetPerson(nullptr);
    setGreetingStepHook(nullptr);
    activeDriver = nullptr;
    // Picks up what the program printed while shutting down, so a console check placed after the
    // end still sees it.
    console_ += dosTakeConsole();

    // polling() resets stopAfter_ when it presses Stop. A value that is still set means the limit
    // was not reached, and the failure is reported at the line that asked for it.
    if (stopAfter_)
        fail(stopAfterCommand_, "no transfer reached that many bytes");
    stopAfter_.reset();
    // An answer that nobody asked for means the program did not behave as the script expects, so
    // each leftover counts as a failure at its own line.
    for (const SessionCommand* unused : pendingRequesterAnswers_)
        fail(unused, "no requester came up for this answer");
    for (const SessionCommand* unused : pendingDirectoryAnswers_)
        fail(unused, "no directory requester came up for this answer");
    pendingRequesterAnswers_.clear();
    pendingDirectoryAnswers_.clear();
}

// Keeps a pointer into commands_, not a copy. The two kinds have separate queues, so a directory
// can wait for its requester while an ordinary requester is answered first. Callers pass only
// Requester or ChooseDir commands.
void SessionDriver::keepAnswer(const SessionCommand& command) {
    if (command.verb == SessionVerb::Requester)
        pendingRequesterAnswers_.push_back(&command);
    else
        pendingDirectoryAnswers_.push_back(&command);
}

// An empty result means that no answer was stored and the caller should read on in the script. A
// stored answer is used up even if it fits no gadget; the failure is then reported and 0, the last
// gadget, lets the program continue.
std::optional<LONG> SessionDriver::pendingRequesterAnswer(const std::string& gadgets, const std::string& text) {
    if (pendingRequesterAnswers_.empty())
        return std::nullopt;
    const SessionCommand* command = pendingRequesterAnswers_.front();
    pendingRequesterAnswers_.pop_front();
    if (const auto result = requesterResult(gadgets, command->text))
        return *result;
    fail(command, "the requester " + shown(text) + " has the gadgets " + shown(gadgets));
    return 0;
}

// The outer optional tells whether an answer was stored, the inner one what it was. A stored
// answer with empty text gives a filled outer and an empty inner value, which means the person
// cancelled.
std::optional<std::optional<std::string>> SessionDriver::pendingDirectoryAnswer() {
    if (pendingDirectoryAnswers_.empty())
        return std::nullopt;
    const SessionCommand* command = pendingDirectoryAnswers_.front();
    pendingDirectoryAnswers_.pop_front();
    return chosenDirectory(*command);
}

// Empty text stands for cancelling. Otherwise the directory is created, and it also becomes the
// mirror, so later file commands with relative paths refer to the place the person chose.
std::optional<std::string> SessionDriver::chosenDirectory(const SessionCommand& command) {
    if (command.text.empty())
        return std::nullopt;
    const auto directory = fromScript(command.text);
    std::error_code ignored;
    fs::create_directories(directory, ignored);
    mirror_ = directory;
    return directory.string();
}

// Called when the program has nothing to do. Commands run until one gives input; then the program
// gets control back to react to it. With "type, press, expect status", the first wait types and
// presses, and the check runs in the next wait, when the press has been handled.
void SessionDriver::waitingForInput() {
    noteWindows();
    while (next_ < commands_.size()) {
        const auto& command = commands_[next_++];
        // An answer given while the program waits is for the next requester of its kind.
        if (command.verb == SessionVerb::Requester || command.verb == SessionVerb::ChooseDir) {
            keepAnswer(command);
            continue;
        }
        // An input command that failed returns Done, so the script moves on within this wait
        // instead of leaving the program waiting for input that did not come.
        if (execute(command) == Step::GaveInput)
            return;
    }
    finishScript();
}

// Answers a requester the program is blocked in: first from the stored answers, then by reading on
// in the script. Each way out returns a gadget number, 0 after a failure, so the program can go
// on.
LONG SessionDriver::answerRequester(const std::string&, const std::string& text, const std::string& gadgets) {
    noteWindows();
    // Noted before any command runs, so an "expect requester" executed in the loop below already
    // sees this requester's text.
    lastRequester_ = text;
    if (const auto answer = pendingRequesterAnswer(gadgets, text))
        return *answer;
    while (next_ < commands_.size()) {
        // The command is only looked at here. next_ moves on in the branches that use it, so an
        // input command meant for a window stays in place for the next wait.
        const auto& command = commands_[next_];
        if (command.verb == SessionVerb::ChooseDir) {
            ++next_;
            keepAnswer(command);
            continue;
        }
        if (command.verb == SessionVerb::Requester) {
            ++next_;
            if (const auto result = requesterResult(gadgets, command.text))
                return *result;
            fail(&command, "the requester has the gadgets " + shown(gadgets));
            return 0;
        }
        if (isInputVerb(command.verb)) {
            fail(&command, "a requester is up instead: " + shown(text));
            return 0;
        }
        ++next_;
        execute(command);
    }
    fail(nullptr, "a requester came up after the script's last line: " + shown(text));
    return 0;
}

// The counterpart of answerRequester() for directories, with the roles of the two answer kinds
// swapped: ordinary requester answers met on the way are stored. An empty result tells the program
// that the person cancelled.
std::optional<std::string> SessionDriver::chooseDirectory(const std::string&, const std::string&) {
    noteWindows();
    if (const auto answer = pendingDirectoryAnswer())
        return *answer;
    while (next_ < commands_.size()) {
        const auto& command = commands_[next_];
        if (command.verb == SessionVerb::Requester) {
            ++next_;
            keepAnswer(command);
            continue;
        }
        if (command.verb == SessionVerb::ChooseDir) {
            ++next_;
            return chosenDirectory(command);
        }
        if (isInputVerb(command.verb)) {
            fail(&command, "the directory requester is up instead");
            return std::nullopt;
        }
        ++next_;
        execute(command);
    }
    fail(nullptr, "the directory requester came up after the script's last line");
    return std::nullopt;
}

// Presses Stop in the middle of a transfer, once the gauge reaches the limit from the script. With
// a limit of 1000, a poll at a level of 512 does nothing and one at 1024 presses. An absent or
// disabled Stop gadget means waiting for a later poll.
void SessionDriver::polling(Object* windowObject) {
    if (!stopAfter_)
        return;
    Object* main = windowNamed("main");
    if (!main || windowObject != main)
        return;
    Object* stop = tkFindGadget(main, "Stop");
    if (!stop || tkIsDisabled(stop))
        return;
    Object* gauge = tkFindGadgetOfClass(main, FUELGAUGE_CLASS);
    if (gauge && tkGaugeLevel(gauge) >= *stopAfter_) {
        tkPress(stop);
        // Disarms the limit, so later polls do not press again and startProgram() does not report
        // it as missed.
        stopAfter_.reset();
    }
}

void SessionDriver::greetingStep(int step) {
    noteWindows();
    // Each step sets the bit with its number, so repeated steps do no harm. The range test keeps
    // the shift within the 32 bits; a larger or negative shift would be undefined.
    if (step >= 0 && step < 32)
        greetingSteps_ |= 1u << step;
}

// When the script has run out, the person closes the window on top, so the program ends.
void SessionDriver::finishScript() {
    const auto windows = tkOpenWindows();
    // Closes one window per call. If the program is still running afterwards, its next wait comes
    // here again and closes the next one.
    if (!windows.empty())
        tkCloseWindow(windows.back());
}

// Sorts a command to configure(), act() or expect(). The result tells waitingForInput() whether
// the program must get control back: GaveInput ends the wait, Done lets the script continue.
SessionDriver::Step SessionDriver::execute(const SessionCommand& command) {
    switch (command.verb) {
    case SessionVerb::Server:
    case SessionVerb::Mirror:
    case SessionVerb::Today:
    case SessionVerb::MakeFile:
    case SessionVerb::StopAfter:
    case SessionVerb::Show:
        configure(command);
        return Step::Done;
    // run() hands a start command straight to startProgram(), so one that arrives here was read
    // while the program was running.
    case SessionVerb::Start:
        fail(&command, "a session starts the program once");
        return Step::Done;
    // The three callbacks deal with these verbs themselves, so they get here only from run(),
    // before the program starts or after it has ended.
    case SessionVerb::Requester:
    case SessionVerb::ChooseDir:
        fail(&command, "no requester is up");
        return Step::Done;
    case SessionVerb::Press:
    case SessionVerb::View:
    case SessionVerb::Select:
    case SessionVerb::Type:
    case SessionVerb::Close:
    case SessionVerb::Screenshot:
    case SessionVerb::Key:
    case SessionVerb::Menu:
    case SessionVerb::DoubleClick:
    case SessionVerb::Fill:
        return act(command);
    // All remaining verbs are taken as checks. A new verb that sets something up or acts needs its
    // own case above, or expect() will ignore it silently.
    default:
        expect(command);
        return Step::Done;
    }
}

// Server, mirror and date are refused once the program has started, because startProgram() has
// already passed them on by then. The other commands work in any phase.
void SessionDriver::configure(const SessionCommand& command) {
    const bool before = phase_ == Phase::Before;
    switch (command.verb) {
    case SessionVerb::Server:
        if (!before)
            return fail(&command, "the server is set before start");
        server_ = command.text;
        return;
    case SessionVerb::Mirror: {
        if (!before)
            return fail(&command, "the mirror is set before start");
        mirror_ = fromScript(command.text);
        std::error_code ignored;
        fs::create_directories(*mirror_, ignored);
        return;
    }
    case SessionVerb::Today:
        if (!before)
            return fail(&command, "the date is set before start");
        today_ = command.number;
        return;
    case SessionVerb::MakeFile: {
        // The mirror may come from the script or from a directory chosen during the run, so this
        // can succeed later in a script even without a mirror line.
        if (!mirror_)
            return fail(&command, "no mirror directory is known yet");
        const auto path = belowMirror(command.text);
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        // The content does not matter, just the size: a number of 5 writes "xxxxx" and 0 leaves an
        // empty file. An existing file is replaced.
        const std::string content(static_cast<size_t>(command.number), 'x');
        file << content;
        if (!file)
            fail(&command, "could not write " + path.string());
        return;
    }
    case SessionVerb::StopAfter:
        stopAfter_ = command.number;
        // Remembered so that startProgram() can name this line if the limit is not reached. A
        // second such command replaces the first.
        stopAfterCommand_ = &command;
        return;
    case SessionVerb::Show: {
        Object* main = windowNamed("main");
        std::cout << scriptName_ << ":" << command.line << ": " << command.source << "\n";
        if (command.text == "console") {
            // The text is added to console_ and stays there, so showing the console does not take
            // anything away from a later console check.
            console_ += dosTakeConsole();
            std::cout << console_ << (console_.empty() || console_.back() == '\n' ? "" : "\n");
        } else if (!main) {
            std::cout << "(the main window is not open)\n";
        } else if (command.text == "status") {
            std::cout << tkGadgetText(tkFindGadgetById(main, CMD_STATUS)) << "\n";
        } else {
            const auto rows = tkListRows(tkFindGadgetById(main, CMD_LIST));
            std::cout << currentRowsDescription(rows);
        }
        return;
    }
    default:
        return;
    }
}

// Carries out what the person does in the windows. GaveInput is returned only if the toolkit
// accepted the action; a refused one is reported and returns Done.
SessionDriver::Step SessionDriver::act(const SessionCommand& command) {
    if (!needRunning(command))
        return Step::Done;
    Object* main = windowNamed("main");
    switch (command.verb) {
    case SessionVerb::Press: {
        // Collects matches from all open windows, or from the named one alone, because a label may
        // occur in several. Exactly one match is needed, so a press cannot land in the wrong
        // window unnoticed.
        std::vector<Object*> found;
        for (Object* window : tkOpenWindows()) {
            if (!command.window.empty() && window != windowNamed(command.window))
                continue;
            if (Object* gadget = tkFindGadget(window, command.text))
                found.push_back(gadget);
        }
        if (found.empty()) {
            fail(&command, "no open window has a gadget with that label");
            return Step::Done;
        }
        if (found.size() > 1) {
            fail(&command, "two open windows have that gadget: name the window");
            return Step::Done;
        }
        if (!tkPress(found.front())) {
            fail(&command, "the gadget does not take the press (disabled?)");
            return Step::Done;
        }
        return Step::GaveInput;
    }
    case SessionVerb::View: {
        LONG index = -1;
        for (size_t i = 0; i < kViewLabels.size(); ++i)
            if (kViewLabels[i] == command.text)
                index = static_cast<LONG>(i);
        if (index < 0) {
            fail(&command, "no such view");
            return Step::Done;
        }
        if (!main || !tkPickChooser(tkFindGadgetById(main, CMD_VIEW), index)) {
            fail(&command, "the view chooser does not take the pick (disabled?)");
            return Step::Done;
        }
        return Step::GaveInput;
    }
    case SessionVerb::Select:
    case SessionVerb::DoubleClick: {
        Object* list = main ? tkFindGadgetById(main, CMD_LIST) : nullptr;
        const auto rows = tkListRows(list);
        const auto index = findRowByPath(rows, command.text);
        if (!index) {
            fail(&command, "no row has that path");
            return Step::Done;
        }
        const bool twice = command.verb == SessionVerb::DoubleClick;
        // The rows are searched by path, but the list is addressed by the node of the row found,
        // not by its position.
        if (!(twice ? tkDoubleClickRow(list, rows[*index].node) : tkSelectRow(list, rows[*index].node))) {
            fail(&command, "the list does not take the selection (disabled?)");
            return Step::Done;
        }
        return Step::GaveInput;
    }
    case SessionVerb::Type: {
        Object* search = windowNamed("search");
        if (!search) {
            fail(&command, "the search window is not open");
            return Step::Done;
        }
        if (!tkTypeText(tkFindGadgetById(search, CMD_SEARCH_TEXT), command.text))
            fail(&command, "the search field does not take the text");
        // Typing does not end the wait, even when it succeeds, so a following press runs in the
        // same wait with the text already in the field.
        return Step::Done;
    }
    case SessionVerb::Close: {
        // The console window has its own toolkit calls and has to be caught first: titleOfWindow()
        // would turn "console" into "Prefs" and the wrong window would be closed.
        if (command.window == "console") {
            if (!tkCloseConsoleWindow())
                fail(&command, "the console window is not open");
            return Step::Done;
        }
        Object* window = windowNamed(command.window);
        if (!window || !tkCloseWindow(window)) {
            fail(&command, window ? "the window does not take it (locked?)" : "that window is not open");
            return Step::Done;
        }
        return Step::GaveInput;
    }
    case SessionVerb::Screenshot: {
        // A relative picture path counts from the script's directory, and missing directories are
        // created. Without a window name the main window is grabbed.
        const auto path = fromScript(command.text);
        std::error_code ignored;
        fs::create_directories(path.parent_path(), ignored);
        if (command.window == "console") {
            if (!tkGrabConsoleWindow(path.string()))
                fail(&command, "the console window is not open");
            return Step::Done;
        }
        Object* window = windowNamed(command.window.empty() ? "main" : command.window);
        if (!window || !tkGrabWindow(window, path.string()))
            fail(&command, "could not grab the window to " + path.string());
        return Step::Done;
    }
    case SessionVerb::Key: {
        // Without a name the key goes to the window on top, whereas a menu pick without one goes
        // to the main window.
        Object* window = windowNamedOrTop(command.window);
        if (!window || !tkPressKey(window, command.text)) {
            fail(&command, "the window does not take the key (closed, locked, or no such key?)");
            return Step::Done;
        }
        return Step::GaveInput;
    }
    case SessionVerb::Menu: {
        Object* window = windowNamed(command.window.empty() ? "main" : command.window);
        if (!window || !tkPickMenu(window, command.text)) {
            fail(&command, "no such menu item can be picked (disabled, locked window?)");
            return Step::Done;
        }
        return Step::GaveInput;
    }
    case SessionVerb::Fill: {
        Object* field = fieldOf(command);
        // A null field needs no message here, since fieldOf() has already reported it.
        if (field && !tkTypeText(field, command.text))
            fail(&command, "the field does not take the text (disabled?)");
        return Step::Done;
    }
    default:
        return Step::Done;
    }
}

// Each check ends in exactly one pass or one failure. None of them demands a running program, so
// files, preferences and console output can also be checked after it has ended, while checks on a
// window then find it closed.
void SessionDriver::expect(const SessionCommand& command) {
    switch (command.verb) {
    case SessionVerb::ExpectStatus: {
        Object* main = windowNamed("main");
        if (!main)
            return fail(&command, "the main window is not open");
        const auto status = tkGadgetText(tkFindGadgetById(main, CMD_STATUS));
        if (status != command.text)
            return fail(&command, "the status line reads " + shown(status));
        return pass();
    }
    case SessionVerb::ExpectRows: {
        Object* main = windowNamed("main");
        if (!main)
            return fail(&command, "the main window is not open");
        const auto rows = tkListRows(tkFindGadgetById(main, CMD_LIST));
        // compareRows() describes the first argument's mismatch with the list as text; an empty
        // text means that they agree.
        const auto difference = compareRows(command.rows, rows, penNames(rows));
        if (!difference.empty())
            return fail(&command, difference);
        return pass();
    }
    case SessionVerb::ExpectRow: {
        Object* main = windowNamed("main");
        if (!main)
            return fail(&command, "the main window is not open");
        const auto rows = tkListRows(tkFindGadgetById(main, CMD_LIST));
        const auto index = findRowByPath(rows, command.text);
        if (!index)
            return fail(&command, "no row has that path");
        // The script names colours, so the row's pen is turned into its RGB value and then into a
        // name before the two are compared.
        const auto pen = penName(tkPenRgb(rows[*index].pen));
        if (pen != command.pen)
            return fail(&command, "the row is " + shown(rowLine(rows[*index].depth, pen, rows[*index].text)));
        return pass();
    }
    case SessionVerb::ExpectFile: {
        if (!mirror_ && !fs::path(command.text).is_absolute())
            return fail(&command, "no mirror directory is known");
        const auto path = belowMirror(command.text);
        std::error_code error;
        const bool exists = fs::is_regular_file(path, error);
        // A negative number asks for the file to be absent. Zero is different: the file must exist
        // and be empty. A directory of that name does not count as a file.
        if (command.number < 0) {
            if (exists)
                return fail(&command, "the file exists");
            return pass();
        }
        if (!exists)
            return fail(&command, "the file is absent");
        const auto size = fs::file_size(path, error);
        // file_size() gives the largest possible value when it fails, so the error is tested
        // before the size is compared.
        if (error || static_cast<long long>(size) != command.number)
            return fail(&command, "the file has " + std::to_string(size) + " bytes");
        return pass();
    }
    case SessionVerb::ExpectDir: {
        if (!mirror_ && !fs::path(command.text).is_absolute())
            return fail(&command, "no mirror directory is known");
        std::error_code error;
        if (!fs::is_directory(belowMirror(command.text), error))
            return fail(&command, "the directory is absent");
        return pass();
    }
    case SessionVerb::ExpectView: {
        Object* main = windowNamed("main");
        if (!main)
            return fail(&command, "the main window is not open");
        const auto view = tkGadgetText(tkFindGadgetById(main, CMD_VIEW));
        if (view != command.text)
            return fail(&command, "the chooser shows " + shown(view));
        return pass();
    }
    case SessionVerb::ExpectConsole: {
        // Joins the text kept so far with what has come since, then empties the store, so the next
        // check sees only newer output. Empty text in the script demands that nothing was printed;
        // other text may stand anywhere in the output.
        console_ += dosTakeConsole();
        const std::string seen = std::move(console_);
        // A string that was moved from has no specified content, so it is cleared explicitly.
        console_.clear();
        if (command.text.empty() ? !seen.empty() : seen.find(command.text) == std::string::npos)
            return fail(&command, "the console shows " + shown(seen));
        return pass();
    }
    case SessionVerb::ExpectCommand: {
        const auto& commands = dosRecordedCommands();
        // Only the latest command is compared; earlier ones do not matter. The same goes for
        // "expect requester", which compares the text of the latest requester.
        if (commands.empty())
            return fail(&command, "no command was handed to the system");
        if (commands.back() != command.text)
            return fail(&command, "the last command is " + shown(commands.back()));
        return pass();
    }
    case SessionVerb::ExpectRequester:
        if (!lastRequester_)
            return fail(&command, "no requester came up");
        if (*lastRequester_ != command.text)
            return fail(&command, "the requester reads " + shown(*lastRequester_));
        return pass();
    case SessionVerb::ExpectPrefs: {
        if (progDir_.empty())
            return fail(&command, "the program has not started");
        std::ifstream prefs(progDir_ / "ravelportgui.prefs", std::ios::binary);
        std::string line, lines;
        // One line must match in full, wherever it stands. The lines read are collected so that a
        // failure can show the whole file.
        while (std::getline(prefs, line)) {
            if (line == command.text)
                return pass();
            lines += line + "\n";
        }
        return fail(&command, "the preferences file reads " + shown(lines));
    }
    case SessionVerb::ExpectWindow: {
        const bool open = windowNamed(command.window) != nullptr;
        if (command.text == "open" && !open)
            return fail(&command, "the window is not open");
        if (command.text == "absent" && open)
            return fail(&command, "the window is open");
        // Goes by the titles noted during the run, so a window that has been closed again still
        // counts as seen. The other words look at the windows open now.
        if (command.text == "never" && windowsSeen_.count(titleOfWindow(command.window)))
            return fail(&command, "the window was open during the run");
        if (command.text == "transient" && !(open && tkIsTransientFor(windowNamed(command.window), windowNamed("main"))))
            return fail(&command, "the window is not transient for the main window");
        if (command.text == "locked" && !(open && tkIsLocked(windowNamed(command.window))))
            return fail(&command, "the window is not locked");
        if (command.text == "unlocked" && !(open && !tkIsLocked(windowNamed(command.window))))
            return fail(&command, open ? "the window is locked" : "the window is not open");
        return pass();
    }
    case SessionVerb::ExpectMenu: {
        Object* window = windowNamed(command.window.empty() ? "main" : command.window);
        // Empty both when the window is closed and when it lacks the item, so the two cases share
        // one message.
        const auto enabled = window ? tkMenuItemEnabled(window, command.text) : std::nullopt;
        if (!enabled)
            return fail(&command, "the window has no such menu item");
        // For this check the pen field carries the wanted state: "enabled" asks for an enabled
        // item, any other word for a disabled one.
        if (*enabled != (command.pen == "enabled"))
            return fail(&command, std::string("the item is ") + (*enabled ? "enabled" : "disabled"));
        return pass();
    }
    case SessionVerb::ExpectConsoleWindow: {
        const bool open = tkConsoleWindowOpen();
        // Here the window field carries the wanted state, and the text is used just for "holds",
        // which looks for it anywhere in the window's content.
        if (command.window == "open" && !open)
            return fail(&command, "the console window is not open");
        if (command.window == "closed" && open)
            return fail(&command, "the console window is open");
        if (command.window == "holds" && tkConsoleWindowText().find(command.text) == std::string::npos)
            return fail(&command, "the console window holds " + shown(tkConsoleWindowText()));
        return pass();
    }
    case SessionVerb::ExpectField:
    case SessionVerb::ExpectPlaceholder: {
        Object* field = fieldOf(command);
        if (!field)
            return;
        const bool placeholder = command.verb == SessionVerb::ExpectPlaceholder;
        const auto text = placeholder ? tkPlaceholder(field) : tkGadgetText(field);
        if (text != command.text)
            return fail(&command, std::string(placeholder ? "the placeholder is " : "the field reads ") + shown(text));
        return pass();
    }
    case SessionVerb::ExpectGreeting:
        // 0xe has bits 1, 2 and 3 set, so steps 1 to 3 must all have been seen. After steps 1 and
        // 2 alone the value is 0x6 and the check fails; step 0 makes no difference.
        if ((greetingSteps_ & 0xe) != 0xe)
            return fail(&command, "the greeting did not show its three texts");
        return pass();
    default:
        return;
    }
}

// Reports the failure itself, so the caller only has to stop.
bool SessionDriver::needRunning(const SessionCommand& command) {
    if (phase_ == Phase::Running)
        return true;
    fail(&command, phase_ == Phase::Before ? "the program has not started" : "the program has ended");
    return false;
}

void SessionDriver::pass() { ++result_.passed; }

// The command is null for failures that belong to no single line, such as a requester after the
// script's end; the report then leaves out line number and source.
void SessionDriver::fail(const SessionCommand* command, const std::string& detail) {
    ++result_.failed;
    if (command)
        std::cout << scriptName_ << ":" << command->line << ": " << command->source << ": " << detail << "\n";
    else
        std::cout << scriptName_ << ": " << detail << "\n";
    // Flushed at once, so the report is not lost if the program under test brings the process
    // down.
    std::cout.flush();
}

// Titles are only added, never removed. It runs at each wait, requester and greeting step, which
// is how windows that close again are remembered.
void SessionDriver::noteWindows() {
    for (Object* window : tkOpenWindows())
        windowsSeen_.insert(tkWindowTitle(window));
}

// Looks through the open windows anew on each call, so no pointer to a closed window is kept. The
// first window with the title is taken, and null means it is not open.
Object* SessionDriver::windowNamed(const std::string& name) const {
    const auto title = titleOfWindow(name);
    for (Object* window : tkOpenWindows())
        if (tkWindowTitle(window) == title)
            return window;
    return nullptr;
}

Object* SessionDriver::windowNamedOrTop(const std::string& name) const {
    if (!name.empty())
        return windowNamed(name);
    const auto windows = tkOpenWindows();
    return windows.empty() ? nullptr : windows.back();
}

// The gadget of "fill" and of the field checks: by its label in the named window, or in the one
// open window that has it; failures are reported here.
Object* SessionDriver::fieldOf(const SessionCommand& command) {
    std::vector<Object*> found;
    for (Object* window : tkOpenWindows()) {
        if (!command.window.empty() && window != windowNamed(command.window))
            continue;
        if (Object* gadget = tkFindGadget(window, command.label))
            found.push_back(gadget);
    }
    if (found.size() == 1)
        return found.front();
    fail(&command, found.empty() ? "no open window has a field with that label" : "two open windows have that field: name the window");
    return nullptr;
}

// Normalizing works on the text alone: "../out/a.png" in a script below /t/e2e becomes
// /t/out/a.png, whether or not that file exists.
fs::path SessionDriver::fromScript(const std::string& path) const {
    const fs::path given(path);
    return (given.is_absolute() ? given : scriptDirectory_ / given).lexically_normal();
}

fs::path SessionDriver::belowMirror(const std::string& path) const {
    const fs::path given(path);
    // Without a mirror a relative path comes back unchanged and would count from the working
    // directory, so the callers test for a mirror first.
    if (given.is_absolute() || !mirror_)
        return given;
    return (*mirror_ / given).lexically_normal();
}

// Gives one name per row in the same order, so the same index can be used for both lists.
std::vector<std::string> SessionDriver::penNames(const std::vector<TkRow>& rows) const {
    std::vector<std::string> names;
    names.reserve(rows.size());
    for (const auto& row : rows)
        names.push_back(penName(tkPenRgb(row.pen)));
    return names;
}

// Writes the rows in the form of an "expect rows" block closed by "end", using the same rowLine()
// format as the failure reports.
std::string SessionDriver::currentRowsDescription(const std::vector<TkRow>& rows) const {
    std::string text = "expect rows\n";
    const auto pens = penNames(rows);
    for (size_t i = 0; i < rows.size(); ++i)
        text += rowLine(rows[i].depth, pens[i], rows[i].text) + "\n";
    return text + "end\n";
}
