// How soon the window program shows its main window over a mirror of many archives: the program
// (the same entry as the executable's window mode) is started as a child process over a generated
// mirror and index served by nginx, and notes on the monotonic clock when its main window first
// paints, when the list first paints rows and when the status line first shows the counts of the
// comparison, and the longest the window went without serving its events until then (a timer
// that should tick every 10 ms); the parent counts from just before the start.
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "mirror_generator.h"
#include "platform/toolkit/startup.h"
#include "real_servers.h"
#include "ui/program_entry.h"

extern char** environ;

namespace {

constexpr int kRounds = 5;
constexpr unsigned kChildSecondsAtMost = 300;

long long monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// ---- The child: the program with a watch on its paints --------------------------------------------

const char* marksFile = nullptr;

void mark(const char* what) {
    if (std::FILE* file = std::fopen(marksFile, "a")) {
        std::fprintf(file, "%s %lld\n", what, monotonicNanoseconds());
        std::fclose(file);
    }
}

// The longest time between two ticks of a timer that asks for one every 10 ms: how long the
// window served no events at all.
long long lastTick = 0;
long long longestStall = 0;

void noteTick() {
    const long long now = monotonicNanoseconds();
    if (lastTick > 0) longestStall = std::max(longestStall, now - lastTick);
    lastTick = now;
}

// Sees every paint of the main window's widgets before they draw; ends the child once the counts
// of the comparison are painted, which is all this benchmark asks.
class PaintWatch : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window()->windowTitle() != QStringLiteral("RavelportGUI")) return false;
        if (!painted_) {
            painted_ = true;
            mark("painted");
        }
        auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
        if (!rows_ && view && view->viewport() == widget && view->model() && view->model()->rowCount() > 0) {
            rows_ = true;
            mark("rows");
        }
        auto* label = qobject_cast<QLabel*>(widget);
        if (label && label->text().startsWith(QStringLiteral("Equal: "))) {
            mark("compared");
            if (std::FILE* file = std::fopen(marksFile, "a")) {
                std::fprintf(file, "stall %lld\n", longestStall);
                std::fclose(file);
            }
            std::_Exit(0);
        }
        return false;
    }

private:
    bool painted_ = false;
    bool rows_ = false;
};

PaintWatch paintWatch;

int watchedEntry() {
    qApp->installEventFilter(&paintWatch);
    static QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, noteTick);
    ticker.start(10);
    noteTick();
    return programEntry();
}

// ---- The parent ---------------------------------------------------------------------------------

struct Round {
    double paintMs = -1;
    double rowsMs = -1;
    double comparedMs = -1;
    double stallMs = -1;
};

Round runRound(const std::string& program, const std::string& marks) {
    std::filesystem::remove(marks);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> arguments = {program, "--child", marks};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    Round round;
    const long long start = monotonicNanoseconds();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return round;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::ifstream in(marks);
    std::string what;
    long long at = 0;
    while (in >> what >> at) {
        if (what == "stall") {
            round.stallMs = static_cast<double>(at) / 1e6;
            continue;
        }
        const double ms = static_cast<double>(at - start) / 1e6;
        if (what == "painted") round.paintMs = ms;
        if (what == "rows") round.rowsMs = ms;
        if (what == "compared") round.comparedMs = ms;
    }
    return round;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--child") {
        marksFile = argv[2];
        alarm(kChildSecondsAtMost);
        return runWithPlatform(argc, argv, watchedEntry);
    }
    const std::size_t archives = argc > 1 ? std::stoul(argv[1]) : 1'000'000;
    char workTemplate[] = "/tmp/ravel-first-paint-bench-XXXXXX";
    const std::filesystem::path work = mkdtemp(workTemplate);
    const std::string mirror = work / "mirror";
    const std::string repository = work / "repository";
    const std::filesystem::path bin = work / "bin";
    std::filesystem::create_directories(mirror);
    std::filesystem::create_directories(repository + "/share");
    std::filesystem::create_directories(bin);
    std::fprintf(stderr, "writing a mirror and an index of %zu archives below %s\n", archives, work.c_str());
    if (!generateMirror(mirror, archives)) {
        std::fprintf(stderr, "cannot write the mirror below %s\n", mirror.c_str());
        return 1;
    }
    std::ofstream(repository + "/share/FULLINDEX.readme", std::ios::binary) << generateIndexText(archives);
    // The program keeps its settings beside itself when it may: a copy of it in the work directory
    // reads the preferences written there and never the person's.
    const std::string program = bin / "ravelportgui";
    std::filesystem::copy_file("/proc/self/exe", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    ::setenv("HOME", work.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (work / "state").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::sync();

    int status = 0;
    {
        RealServer nginx = RealServer::nginx(repository, work / "nginx");
        if (!nginx.error().empty()) {
            std::fprintf(stderr, "nginx: %s\n", nginx.error().c_str());
            return 1;
        }
        std::ofstream(bin / "ravelportgui.prefs") << "RAVELPORTPATH=" << mirror << "/\nRAVELPORTSERVER=127.0.0.1:"
                                                  << nginx.port() << "\n";
        std::vector<double> paints, rows, compared, stalls;
        for (int number = 1; number <= kRounds; ++number) {
            // Each round fetches the whole index, as a first refresh does.
            std::filesystem::remove(mirror + "/.FULLINDEX.readme.ravelport-validator");
            const Round round = runRound(program, (work / "marks").string());
            std::fprintf(stderr, "round %d: first paint %.0f ms, first rows %.0f ms, compared %.0f ms, longest stall %.0f ms\n",
                         number, round.paintMs, round.rowsMs, round.comparedMs, round.stallMs);
            if (round.paintMs < 0 || round.rowsMs < 0 || round.comparedMs < 0) status = 1;
            paints.push_back(round.paintMs);
            rows.push_back(round.rowsMs);
            compared.push_back(round.comparedMs);
            stalls.push_back(round.stallMs);
        }
        const std::string tag = archives == 1'000'000 ? "1m" : std::to_string(archives);
        std::printf("first_paint_%s_ms %.0f\n", tag.c_str(), median(paints));
        std::printf("first_rows_%s_ms %.0f\n", tag.c_str(), median(rows));
        std::printf("compared_%s_ms %.0f\n", tag.c_str(), median(compared));
        std::printf("refresh_%s_longest_stall_ms %.0f\n", tag.c_str(), median(stalls));
    }
    std::filesystem::remove_all(work);
    return status;
}
