// The program's entry on a chosen day, with the greeting's steps grabbed and the start-up requester answered.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "app/greeting.h"
#include "ui/program_entry.h"
#include "platform/dos/dos_testing.h"
#include "platform/toolkit/toolkit_testing.h"

// Aborts the first-run request, so that an application that starts ends again at once.
class StartUpPerson : public Person {
public:
    std::vector<std::string> requesterTitles;
    void waitingForInput() override { ADD_FAILURE() << "the program waited for input"; }
    LONG answerRequester(const std::string& title, const std::string&, const std::string&) override {
        requesterTitles.push_back(title);
        return 0;
    }
    std::optional<std::string> chooseDirectory(const std::string&, const std::string&) override { return std::nullopt; }
};

// What the greeting showed after each step, in order.
struct GreetingGrabs {
    std::vector<int> steps;
    std::vector<QImage> images;
    std::filesystem::path directory;
    std::string prefix;  // the test's name, so that every test keeps its own grabs
};

inline GreetingGrabs& greetingGrabs() {
    static GreetingGrabs grabs;
    return grabs;
}

inline void grabGreetingStep(Window* window, int step) {
    GreetingGrabs& grabs = greetingGrabs();
    const std::string path = (grabs.directory / (grabs.prefix + "_step_" + std::to_string(step) + ".png")).string();
    grabs.steps.push_back(step);
    grabs.images.push_back(tkGrabScreenWindow(window, path) ? QImage(QString::fromStdString(path)) : QImage());
}

class GreetingTest : public ::testing::Test {
protected:
    void SetUp() override {
        programDir_ = std::filesystem::temp_directory_path() / ("ravel-greeting-" + std::to_string(::getpid()));
        std::filesystem::create_directories(programDir_);
        dosSetAssign("PROGDIR", programDir_.string());
        greetingGrabs() = GreetingGrabs{};
        greetingGrabs().directory = shotsDirectory();
        greetingGrabs().prefix = testName();
        std::filesystem::create_directories(greetingGrabs().directory);
        setGreetingStepHook(grabGreetingStep);
        tkSetPerson(&person);
        dosUseVirtualClock(true);
    }

    void TearDown() override {
        dosUseVirtualClock(false);
        tkSetPerson(nullptr);
        setGreetingStepHook(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(programDir_, ignored);
    }

    // Runs the entry point with the clock on that day; its exit code.
    int runEntryOn(LONG day) {
        struct DateStamp date;
        date.ds_Days = day;
        date.ds_Minute = 9 * 60;
        dosSetVirtualDate(date);
        return programEntry();
    }

    // The grabs are kept beside the build for a person to look at.
    static std::filesystem::path shotsDirectory() { return std::filesystem::current_path() / "shots"; }

    StartUpPerson person;

private:
    static std::string testName() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        return name;
    }

    std::filesystem::path programDir_;
};
