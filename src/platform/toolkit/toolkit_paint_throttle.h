// Paints of widgets that a transfer changes after every read (the gauge, the status line) at most
// about 30 times a second, from the event loop, never inside the call that changed them.
#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QTimer>

class QWidget;

class PaintThrottle {
public:
    // show gives the widget what its gadget holds now, once before each paint: a gadget that is set
    // hundreds of times between two paints does the widget's work (a text fitted to its width, a
    // bar's range) once.
    PaintThrottle(QWidget& widget, std::function<void()> show);
    ~PaintThrottle();
    PaintThrottle(const PaintThrottle&) = delete;
    PaintThrottle& operator=(const PaintThrottle&) = delete;

    // Call after changing what the gadget holds: the widget shows it at the next release, not now.
    void hold();
    // Shows what the gadget holds and lets the widget paint it.
    void release();

private:
    QWidget& widget_;
    std::function<void()> show_;
    QTimer releaseTimer_;
    QElapsedTimer sinceRelease_;
    bool held_ = false;
};

// Releases every held widget, so what is on the screen is up to date: before the task sleeps,
// and before a window is grabbed.
void releaseHeldPaints();
