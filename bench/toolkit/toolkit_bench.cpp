// What a transfer pays for its progress display: a window like the main one, its gauge and status
// line set and its input read after every read of a body, as a transfer of many files does, against
// the same loop without a window, each read taking the same time in both; and how often the gauge
// and the status line are painted meanwhile.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <QApplication>
#include <QWidget>

#include "platform/toolkit/startup.h"
#include "platform/toolkit/toolkit.h"

namespace {

constexpr int files = 2000;
constexpr int readsPerFile = 3;  // a small archive arrives in a few reads
// What each read itself takes on a fast link, spent here spinning in both loops: long enough for a
// batch to see the paints it would see, which a loop of nothing but progress calls ends before.
constexpr auto readTime = std::chrono::microseconds(50);
constexpr int runs = 5;          // the best run counts, so a busy machine disturbs the figures less

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    long paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct ProgressWindow {
    Object* status = NewObject(BUTTON_CLASS, {{GA_ID, 1}, {GA_Text, ""}, {GA_ReadOnly, true}, {BUTTON_Justification, BCJ_LEFT}});
    Object* gauge = NewObject(FUELGAUGE_CLASS, {{FUELGAUGE_Min, 0}});
    Object* stop = NewObject(BUTTON_CLASS, {{GA_ID, 6}, {GA_Text, "Stop"}, {GA_RelVerify, true}});
    Object* list = NewObject(LISTBROWSER_CLASS, {{GA_ID, 2}, {GA_RelVerify, true}});
    Object* window = NewObject(WINDOW_CLASS, {
        {WA_Title, "Progress"},
        {WA_Width, 640},
        {WA_Height, 480},
        {WINDOW_Layout, NewObject(LAYOUT_CLASS, {{LAYOUT_Orientation, LAYOUT_ORIENT_VERT},
                                                 {LAYOUT_AddChild, list},
                                                 {LAYOUT_AddChild, gauge},
                                                 {CHILD_WeightedHeight, 0},
                                                 {LAYOUT_AddChild, status},
                                                 {CHILD_WeightedHeight, 0},
                                                 {LAYOUT_AddChild, stop},
                                                 {CHILD_WeightedHeight, 0}})},
    });
    Window* open = RA_OpenWindow(window);
    ~ProgressWindow() { DisposeObject(window); }
};

// One batch as Download Changed runs it: a status text a file, the gauge and the input after every read.
double batchMilliseconds(ProgressWindow* shown) {
    std::string text;
    const auto start = std::chrono::steady_clock::now();
    for (int file = 0; file < files; ++file) {
        text = "Downloading: game/puzzle/Archive" + std::to_string(file) + ".lha";
        if (shown) {
            SetGadgetAttrs(shown->status, shown->open, nullptr, {{GA_Text, text.c_str()}});
            SetGadgetAttrs(shown->gauge, shown->open, nullptr, {{FUELGAUGE_Max, 30000}});
        }
        for (int read = 1; read <= readsPerFile; ++read) {
            for (const auto readStart = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - readStart < readTime;) {
            }
            if (!shown) continue;
            SetGadgetAttrs(shown->gauge, shown->open, nullptr, {{FUELGAUGE_Level, read * 10000}});
            UWORD code = 0;
            while (RA_HandleInput(shown->window, &code) != WMHI_LASTMSG) {
            }
        }
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (!openToolkit(argc, argv)) {
        std::fprintf(stderr, "no display platform for the window toolkit\n");
        return 1;
    }
    double withWindow = 1e9, withoutWindow = 1e9;
    long gaugePaints = 0, statusPaints = 0;
    {
        ProgressWindow shown;
        PaintCounter gaugeCounter, statusCounter;
        // The widgets are found by their gadgets' places in the layout: the gauge and status line.
        for (QWidget* widget : QApplication::allWidgets()) {
            const QString name = QString::fromLatin1(widget->metaObject()->className());
            if (name == QLatin1String("QProgressBar")) widget->installEventFilter(&gaugeCounter);
            if (name == QLatin1String("QLabel")) widget->installEventFilter(&statusCounter);
        }
        for (int run = 0; run < runs; ++run) {
            const long gaugeBefore = gaugeCounter.paints, statusBefore = statusCounter.paints;
            const double ms = batchMilliseconds(&shown);
            if (ms < withWindow) {
                withWindow = ms;
                gaugePaints = gaugeCounter.paints - gaugeBefore;
                statusPaints = statusCounter.paints - statusBefore;
            }
            withoutWindow = std::min(withoutWindow, batchMilliseconds(nullptr));
        }
    }
    const double updates = files * readsPerFile;
    std::printf("progress_batch_%d_files_ms %.1f\n", files, withWindow);
    std::printf("progress_batch_without_window_ms %.1f\n", withoutWindow);
    std::printf("progress_update_us %.2f\n", (withWindow - withoutWindow) * 1000.0 / updates);
    std::printf("gauge_paints_per_s %.0f\n", gaugePaints / (withWindow / 1000.0));
    std::printf("status_paints_per_s %.0f\n", statusPaints / (withWindow / 1000.0));
    std::printf("gauge_paints_per_%d_updates %ld\n", static_cast<int>(updates), gaugePaints);
    closeToolkit();
    return 0;
}
