// ravelport_session SCRIPT: runs RavelportGUI in-process under the offscreen platform, driven by a
// session script; prints a line per failure and "N passed, N failed"; exit code 1 on failures.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/toolkit/startup.h"
#include "session_driver.h"
#include "session_script.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " SCRIPT\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 2;
    }
    std::ostringstream text;
    text << file.rdbuf();

    std::vector<SessionCommand> commands;
    ScriptError error;
    const VariableLookup environment = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value)
            return std::nullopt;
        return std::string(value);
    };
    if (!parseSessionScript(text.str(), environment, commands, error)) {
        std::cerr << argv[1] << ":" << error.line << ": " << error.message << "\n";
        return 2;
    }

    // The session is always played without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int toolkitArgc = 1;
    if (!openToolkit(toolkitArgc, argv)) {
        std::cerr << "the window toolkit could not be opened\n";
        return 2;
    }
    SessionResult result;
    {
        SessionDriver driver(std::move(commands), argv[1]);
        result = driver.run();
    }
    closeToolkit();
    std::cout << result.passed << " passed, " << result.failed << " failed" << std::endl;
    return result.failed == 0 ? 0 : 1;
}
