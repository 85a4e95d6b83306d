// The person at the screen for a session script: runs the program in-process and drives it
// through the toolkit's seams, one script command at a time.
#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/toolkit/toolkit_testing.h"
#include "session_script.h"

struct SessionResult {
    int passed = 0;
    int failed = 0;
};

class SessionDriver final : public Person {
public:
    // scriptPath names the script: relative paths in it are taken from its directory.
    SessionDriver(std::vector<SessionCommand> commands, const std::filesystem::path& scriptPath);
    ~SessionDriver() override;
    SessionDriver(const SessionDriver&) = delete;
    SessionDriver& operator=(const SessionDriver&) = delete;

    // Executes the whole script; the toolkit must be open. Failures are printed as they happen.
    SessionResult run();

    void waitingForInput() override;
    LONG answerRequester(const std::string& title, const std::string& text, const std::string& gadgets) override;
    std::optional<std::string> chooseDirectory(const std::string& title, const std::string& drawer) override;
    void polling(Object* windowObject) override;

    // Called by the greeting after each of its steps.
    void greetingStep(int step);

private:
    enum class Phase { Before, Running, Ended };
    enum class Step { Done, GaveInput };

    void startProgram(const SessionCommand& command);
    Step execute(const SessionCommand& command);
    Step act(const SessionCommand& command);
    void expect(const SessionCommand& command);
    void configure(const SessionCommand& command);
    void finishScript();

    void pass();
    void fail(const SessionCommand* command, const std::string& detail);
    bool needRunning(const SessionCommand& command);

    void noteWindows();
    Object* windowNamed(const std::string& name) const;
    // The named window, or the one on top when no name is given.
    Object* windowNamedOrTop(const std::string& name) const;
    Object* fieldOf(const SessionCommand& command);
    // Keeps an answer given before its requester came up, for the next one of its kind.
    void keepAnswer(const SessionCommand& command);
    std::optional<LONG> pendingRequesterAnswer(const std::string& gadgets, const std::string& text);
    std::optional<std::optional<std::string>> pendingDirectoryAnswer();
    std::optional<std::string> chosenDirectory(const SessionCommand& command);
    std::filesystem::path fromScript(const std::string& path) const;
    std::filesystem::path belowMirror(const std::string& path) const;
    std::string currentRowsDescription(const std::vector<TkRow>& rows) const;
    std::vector<std::string> penNames(const std::vector<TkRow>& rows) const;

    std::vector<SessionCommand> commands_;
    size_t next_ = 0;
    std::string scriptName_;
    std::filesystem::path scriptDirectory_;
    Phase phase_ = Phase::Before;
    SessionResult result_;

    std::optional<std::string> server_;
    std::optional<std::filesystem::path> mirror_;
    std::optional<long long> today_;
    std::filesystem::path progDir_;

    std::optional<long long> stopAfter_;
    const SessionCommand* stopAfterCommand_ = nullptr;
    std::string console_;
    std::optional<std::string> lastRequester_;
    std::deque<const SessionCommand*> pendingRequesterAnswers_;
    std::deque<const SessionCommand*> pendingDirectoryAnswers_;
    std::set<std::string> windowsSeen_;
    unsigned greetingSteps_ = 0;
};
