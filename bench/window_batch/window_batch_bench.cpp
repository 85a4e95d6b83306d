// The main window during a Download Changed of 20,000 small files from nginx on loopback: the
// longest gap between its paints while the batch runs, and how long a Stop, pressed with Escape at
// the moment the window froze longest, waits before the batch takes it.
//
// The window is asked for a repaint every few milliseconds, as another window dragged across it
// would ask, so that a gap between paints is a time in which it could not have painted. Every
// figure is the median of a few rounds, each round on stderr.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "app/refresh_mirror.h"
#include "mirror_generator.h"
#include "platform/toolkit/startup.h"
#include "platform/toolkit/toolkit_testing.h"
#include "random_file.h"
#include "real_servers.h"
#include "ui/run_application.h"
#include "ui/window_events.h"
#include "ui/window_session.h"

namespace {

constexpr std::size_t fileCount = 20'000;
constexpr int gapRounds = 3;
constexpr int stopRounds = 3;
constexpr int exposeEveryMs = 5;
// A Stop pressed this long after the freeze began: the person clicks while the window hangs.
constexpr auto stopIntoTheFreeze = std::chrono::milliseconds(5);
constexpr auto stopStepAge = std::chrono::seconds(1);

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Archive {
    std::string path;  // below the mirror, "game/puzzle/Kobaru17.lha"
    int size = 0;
};

// The main window's paints (its own or any of its widgets'), while on.
class PaintClock : public QObject {
public:
    QWidget* window = nullptr;
    bool on = false;
    std::vector<Clock::time_point> paints;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (on && event->type() == QEvent::Paint && object->isWidgetType() &&
            static_cast<QWidget*>(object)->window() == window)
            paints.push_back(Clock::now());
        return false;
    }
};

// The window's reports, passed on, with the moments a round needs.
class TimingReporter : public Reporter {
public:
    TimingReporter(Reporter& shown, Object* mainWindowObject) : shown_(shown), mainWindowObject_(mainWindowObject) {}

    bool batchRunning = false;
    std::optional<Clock::time_point> firstFile, lastFile, stopTaken, listRebuilt, outcome;
    std::atomic<Clock::rep> firstFileTicks{0};  // firstFile, for the person's thread
    OutcomeKind outcomeKind = OutcomeKind::BatchDone;
    long downloaded = 0;

    void showStatus(const std::string& text) override {
        if (batchRunning) {
            const Clock::time_point now = Clock::now();
            if (!firstFile) {
                firstFile = now;
                firstFileTicks = now.time_since_epoch().count();
            }
            if (text.rfind(std::to_string(fileCount) + " of ", 0) == 0) lastFile = now;
        }
        shown_.showStatus(text);
    }
    bool showProgress(QUAD done, QUAD total) override {
        const bool stop = shown_.showProgress(done, total);
        if (stop && batchRunning && !stopTaken) stopTaken = Clock::now();
        return stop;
    }
    void showPace(const TransferPace& pace) override { shown_.showPace(pace); }
    void showOutcome(const Outcome& result) override {
        shown_.showOutcome(result);
        if (!batchRunning) return;
        batchRunning = false;
        outcome = Clock::now();
        outcomeKind = result.kind;
        // The main loop ends once the command has.
        tkCloseWindow(mainWindowObject_);
    }
    void fileOutcome(const Outcome& file) override {
        if (file.kind == OutcomeKind::Downloaded) ++downloaded;
        shown_.fileOutcome(file);
    }
    void entryChanged(RepoEntry& entry) override { shown_.entryChanged(entry); }
    void releasingEntries() override { shown_.releasingEntries(); }
    void treeChanged() override {
        if (batchRunning) listRebuilt = Clock::now();
        shown_.treeChanged();
    }

    void reset() {
        batchRunning = false;
        firstFile = lastFile = stopTaken = listRebuilt = outcome = std::nullopt;
        firstFileTicks = 0;
        downloaded = 0;
    }

private:
    Reporter& shown_;
    Object* mainWindowObject_;
};

// A person who presses Escape at a moment after the batch's first file, from a thread of their own
// as a keyboard would: the key reaches the window at its next event round.
class StopPresser {
public:
    StopPresser(TimingReporter& reporter, Object* mainWindowObject, Clock::duration afterFirstFile)
        : thread_([this, &reporter, mainWindowObject, afterFirstFile] {
              std::unique_lock lock(mutex_);
              while (!cancelled_ && reporter.firstFileTicks == 0) wake_.wait_for(lock, std::chrono::milliseconds(1));
              if (cancelled_) return;
              const Clock::time_point at = Clock::time_point(Clock::duration(reporter.firstFileTicks.load())) + afterFirstFile;
              if (wake_.wait_until(lock, at, [this] { return cancelled_; })) return;
              pressedAt = Clock::now();
              QMetaObject::invokeMethod(qApp, [mainWindowObject] { tkPressKey(mainWindowObject, "Escape"); },
                                        Qt::QueuedConnection);
          }) {}
    ~StopPresser() { finish(); }

    // Calls the press off when it has not come yet, and waits for the thread.
    void finish() {
        {
            const std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    std::optional<Clock::time_point> pressedAt;  // read once the presser is gone

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool cancelled_ = false;
    std::thread thread_;
};

struct Gap {
    double ms = 0;
    double beganAfterFirstFileMs = 0;
};

// The longest gap between the paints from start to end, of those that began before beginsBefore when given.
Gap longestGap(const std::vector<Clock::time_point>& paints, Clock::time_point start, Clock::time_point end,
               Clock::time_point firstFile, std::optional<Clock::time_point> beginsBefore = std::nullopt) {
    Gap longest;
    Clock::time_point last = start;
    auto consider = [&](Clock::time_point next) {
        if ((!beginsBefore || last < *beginsBefore) && msBetween(last, next) > longest.ms)
            longest = Gap{msBetween(last, next), msBetween(firstFile, last)};
        last = next;
    };
    for (Clock::time_point paint : paints)
        if (paint > start && paint <= end) consider(paint);
    consider(end);
    return longest;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

class Bench {
public:
    Bench(const std::string& base, const std::vector<Archive>& archives) : base_(base), archives_(archives) {}

    bool open(unsigned short port) {
        createWindowSession(session_);
        if (!session_.ok) return false;
        app_.prefs->mirrorPath = base_ + "mirror/";
        app_.prefs->server = "127.0.0.1:" + std::to_string(port);
        reporter_.emplace(*app_.reporter, gui_.mainWindowObject);
        app_.reporter = &*reporter_;
        const std::string title = tkWindowTitle(gui_.mainWindowObject);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->windowTitle().toStdString() == title) paints_.window = widget;
        if (!paints_.window) return false;
        qApp->installEventFilter(&paints_);
        expose_.setInterval(exposeEveryMs);
        QObject::connect(&expose_, &QTimer::timeout, [this] { paints_.window->update(0, 0, 4, 4); });
        return true;
    }
    void close() {
        qApp->removeEventFilter(&paints_);
        destroyWindowSession(session_);
    }

    // One Download Changed of every file, its steps due stepAge after their first file, Stop
    // pressed stopAfter the first file when given.
    bool runRound(Clock::duration stepAge, std::optional<Clock::duration> stopAfter) {
        if (!makeEveryFileChanged() || refreshMirror(app_) != 1 || gui_.counts.changed != static_cast<LONG>(fileCount)) {
            std::fprintf(stderr, "the refresh did not find %zu Changed archives\n", fileCount);
            return false;
        }
        setControlsIdle(gui_);
        app_.downloadBatch.limits.age = stepAge;
        TimingReporter& reporter = *reporter_;
        reporter.reset();
        paints_.paints.clear();
        std::optional<StopPresser> presser;
        if (stopAfter) presser.emplace(reporter, gui_.mainWindowObject, *stopAfter);
        reporter.batchRunning = true;
        if (!tkPress(gui_.downloadChangedButton)) return false;
        pressed_ = Clock::now();
        paints_.on = true;
        expose_.start();
        runMainLoop(session_);
        expose_.stop();
        paints_.on = false;
        stopPressedAt_ = std::nullopt;
        if (presser) {
            // Joined first, so that its moment is read after it was written.
            StopPresser& person = *presser;
            person.finish();
            stopPressedAt_ = person.pressedAt;
        }
        return reporter.outcome && reporter.firstFile;
    }

    bool fullRound(const char* name, Clock::duration stepAge, Gap& gap, Gap& worstWhileFetching, double& batchMs) {
        if (!runRound(stepAge, std::nullopt)) return false;
        const TimingReporter& reporter = *reporter_;
        if (reporter.outcomeKind != OutcomeKind::BatchDone || reporter.downloaded != static_cast<long>(fileCount)) {
            std::fprintf(stderr, "%s downloaded %ld of %zu files\n", name, reporter.downloaded, fileCount);
            return false;
        }
        gap = longestGap(paints_.paints, pressed_, *reporter.outcome, *reporter.firstFile);
        const Clock::time_point placedBy = reporter.listRebuilt.value_or(*reporter.outcome);
        // Only a gap in the first half of the fetching: a Stop pressed there in a later round meets
        // files still to fetch, however much faster that round fetches them.
        const std::optional<Clock::time_point> fetching =
            reporter.lastFile ? std::optional(*reporter.firstFile + (*reporter.lastFile - *reporter.firstFile) / 2)
                              : std::nullopt;
        worstWhileFetching = longestGap(paints_.paints, pressed_, *reporter.outcome, *reporter.firstFile, fetching);
        const Gap untilPlaced = longestGap(paints_.paints, pressed_, placedBy, *reporter.firstFile);
        batchMs = msBetween(pressed_, *reporter.outcome);
        std::fprintf(stderr,
                     "%s: %zu files in %.0f ms, %zu paints; longest gap %.1f ms from %.0f ms on; until the "
                     "list is rebuilt %.1f ms; while fetching %.1f ms from %.0f ms on; the list rebuilt in %.1f ms\n",
                     name, fileCount, batchMs, paints_.paints.size(), gap.ms, gap.beganAfterFirstFileMs, untilPlaced.ms,
                     worstWhileFetching.ms, worstWhileFetching.beganAfterFirstFileMs, msBetween(placedBy, *reporter.outcome));
        return true;
    }

    bool stopRound(int round, Clock::duration stepAge, Clock::duration stopAfter, double& stopMs, double& outcomeMs) {
        if (!runRound(stepAge, stopAfter)) return false;
        const TimingReporter& reporter = *reporter_;
        const std::optional<Clock::time_point> pressedAt = stopPressedAt_;
        if (!pressedAt || !reporter.stopTaken || reporter.outcomeKind != OutcomeKind::BatchStopped) {
            std::fprintf(stderr, "stop round %d: the batch was not stopped (Escape %s, %s, %ld files downloaded)\n", round,
                         pressedAt ? "pressed" : "not pressed", reporter.stopTaken ? "taken" : "not taken", reporter.downloaded);
            return false;
        }
        stopMs = msBetween(*pressedAt, *reporter.stopTaken);
        outcomeMs = msBetween(*pressedAt, *reporter.outcome);
        std::fprintf(stderr, "stop round %d: Escape at %.0f ms, taken %.1f ms later, %ld files downloaded, the outcome %.1f ms after Escape\n",
                     round, msBetween(*reporter.firstFile, *pressedAt), stopMs, reporter.downloaded, outcomeMs);
        return true;
    }

private:
    // Every archive on disk with a size the index does not give it.
    bool makeEveryFileChanged() {
        for (const Archive& archive : archives_) {
            std::ofstream file(base_ + "mirror/" + archive.path, std::ios::binary | std::ios::trunc);
            file << 'x';
            if (!file) return false;
        }
        return true;
    }

    std::string base_;
    const std::vector<Archive>& archives_;
    WindowSession session_;
    AppContext& app_ = session_.app;
    GuiContext& gui_ = session_.gui;
    std::optional<TimingReporter> reporter_;
    PaintClock paints_;
    QTimer expose_;
    Clock::time_point pressed_;
    std::optional<Clock::time_point> stopPressedAt_;
};

}  // namespace

int main(int argc, char** argv) {
    if (!openToolkit(argc, argv)) {
        std::fprintf(stderr, "no display platform for the window toolkit\n");
        return 1;
    }
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("ravelport-window-batch-bench-" + std::to_string(::getpid()));
    const std::string root = (base / "root").string() + "/";
    std::vector<Archive> archives;
    {
        std::mt19937 sizes(5);
        std::unordered_set<std::string> seen;
        std::string index = "; FULLINDEX of the benchmark's repository\n";
        for (std::size_t count = fileCount; archives.size() < fileCount; count += fileCount / 10) {
            archives.clear();
            seen.clear();
            forEachArchive(count, MirrorLayout::Categories, [&](const GeneratedArchive& archive) {
                if (archives.size() < fileCount && seen.insert(archive.path + "/" + archive.name).second)
                    archives.push_back(Archive{archive.path + "/" + archive.name, 1000 + static_cast<int>(sizes() % 3001)});
            });
        }
        for (const Archive& archive : archives) {
            const std::size_t slash = archive.path.rfind('/');
            index += archive.path.substr(0, slash) + " " + archive.path.substr(slash + 1) + " " +
                     std::to_string(archive.size) + " : a small archive\n";
            writeRandomFile(root + "share/" + archive.path, static_cast<std::size_t>(archive.size),
                            static_cast<unsigned>(seen.size() + archive.size));
            std::filesystem::create_directories((base / "mirror" / archive.path).parent_path());
        }
        std::ofstream(root + "share/FULLINDEX.readme") << index;
    }

    int exitCode = 0;
    {
        RealServer nginx = RealServer::nginx(root, (base / "nginx").string() + "/");
        if (!nginx.error().empty()) {
            std::fprintf(stderr, "%s\n", nginx.error().c_str());
            std::filesystem::remove_all(base);
            return 1;
        }
        Bench bench(base.string() + "/", archives);
        if (!bench.open(nginx.port())) {
            std::fprintf(stderr, "the main window could not be opened\n");
            exitCode = 1;
        } else {
            std::vector<double> gaps, batches;
            const Clock::duration programsStepAge = BatchStepLimits{}.age;
            for (int round = 1; round <= gapRounds && exitCode == 0; ++round) {
                Gap gap, fetching;
                double batchMs = 0;
                const std::string name = "round " + std::to_string(round);
                if (!bench.fullRound(name.c_str(), programsStepAge, gap, fetching, batchMs)) exitCode = 1;
                gaps.push_back(gap.ms);
                batches.push_back(batchMs);
            }
            // A batch over a link slower than loopback fetches while its steps are put in place;
            // steps every second bring that here, and Stop is pressed where the window froze
            // longest while files were fetched.
            Gap gap, worstWhileFetching;
            double batchMs = 0;
            if (exitCode == 0 && !bench.fullRound("steps of a second", stopStepAge, gap, worstWhileFetching, batchMs))
                exitCode = 1;
            std::vector<double> stops, outcomes;
            const auto stopAfter = std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double, std::milli>(worstWhileFetching.beganAfterFirstFileMs)) +
                                   stopIntoTheFreeze;
            for (int round = 1; round <= stopRounds && exitCode == 0; ++round) {
                double stopMs = 0, outcomeMs = 0;
                // A round that fetched every file before the Stop came is run again with it earlier.
                bool stopped = false;
                for (auto after = stopAfter; !stopped && after > stopAfter / 4; after = after * 2 / 3)
                    stopped = bench.stopRound(round, stopStepAge, after, stopMs, outcomeMs);
                if (!stopped) exitCode = 1;
                stops.push_back(stopMs);
                outcomes.push_back(outcomeMs);
            }
            if (exitCode == 0) {
                std::printf("batch_20k_longest_paint_gap_ms %.1f\n", median(gaps));
                std::printf("batch_20k_stop_ms %.1f\n", median(stops));
                std::printf("batch_20k_stop_to_outcome_ms %.1f\n", median(outcomes));
                std::printf("batch_20k_ms %.0f\n", median(batches));
            }
        }
        bench.close();
    }
    std::filesystem::remove_all(base);
    closeToolkit();
    return exitCode;
}
