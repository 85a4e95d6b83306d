// The main window as the Reporter of the refresh and the commands: status line, gauge, Stop, list.
#include "ui/window_reporter.h"

#include "app/app_context.h"
#include "ui/entry_list.h"
#include "ui/window_events.h"

namespace {

enum class GaugeEnd { Kept, Empty, Full };

// What the gauge shows once an action has ended: never a fraction, which would look like a
// transfer under way or nearly done. Empty after an action that did not complete.
GaugeEnd gaugeEnd(const Outcome& outcome) {
    if (outcomeIsSetback(outcome)) return GaugeEnd::Empty;
    switch (outcome.kind) {
    case OutcomeKind::Compared:
    case OutcomeKind::Downloaded:
    case OutcomeKind::ReadmeDownloaded: return GaugeEnd::Full;
    case OutcomeKind::BatchDone:
        if (outcome.failed > 0) return GaugeEnd::Empty;
        return outcome.total > 0 ? GaugeEnd::Full : GaugeEnd::Kept;
    default: return GaugeEnd::Kept;
    }
}

class WindowReporter : public Reporter {
public:
    explicit WindowReporter(GuiContext& gui) : gui_(gui) {}

    void showStatus(const std::string& text) override {
        status_ = text;
        showStatusLine();
    }

    void showPace(const TransferPace& pace) override {
        pace_ = paceText(pace);
        showStatusLine();
    }

    bool showProgress(QUAD done, QUAD total) override { return ::showProgress(gui_, done, total); }

    // Once the window was closed nothing more is worth doing: the program ends when the work has.
    bool keepGoing() override { return !takeStopRequests(gui_) && !gui_.closeRequested; }

    void showOutcome(const Outcome& outcome) override {
        switch (gaugeEnd(outcome)) {
        case GaugeEnd::Empty: setGaugeLevel(gui_, 0); break;
        case GaugeEnd::Full: fillGauge(gui_); break;
        case GaugeEnd::Kept: break;
        }
        pace_.clear();
        setStatusText(gui_, outcomeText(outcome).c_str());
    }

    // The status line already counts through the batch; its outcome comes at the end.
    void fileOutcome(const Outcome&) override {}

    void entryChanged(RepoEntry& entry) override { refreshEntryRows(gui_, entry); }

    void releasingEntries() override { clearEntryRows(gui_); }

    void treeChanged() override {
        if (gui_.owner && gui_.owner->tree) rebuildEntryList(gui_, *gui_.owner->tree);
    }

private:
    // "Downloading: game/x.lha · 2.1 MB/s · 0:42 left".
    void showStatusLine() {
        const std::string line = pace_.empty() ? status_ : status_ + " · " + pace_;
        setStatusText(gui_, line.c_str());
    }

    GuiContext& gui_;
    std::string status_;
    std::string pace_;  // of the action under way
};

}  // namespace

std::unique_ptr<Reporter> makeWindowReporter(GuiContext& gui) { return std::make_unique<WindowReporter>(gui); }
