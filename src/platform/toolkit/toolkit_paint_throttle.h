// Paints of widgets that a transfer changes after every read (the gauge, the status line) at most
// about 30 times a second, from the event loop, never inside the call that changed them.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

class QWidget;

class PaintThrottle {
public:
    explicit PaintThrottle(QWidget& widget);
    ~PaintThrottle();
    PaintThrottle(const PaintThrottle&) = delete;
    PaintThrottle& operator=(const PaintThrottle&) = delete;

    // Call before changing what the widget shows: it paints at the next release, not now.
    void hold();
    // Lets the widget paint what it shows now.
    void release();

private:
    QWidget& widget_;
    QTimer releaseTimer_;
    QElapsedTimer sinceRelease_;
    bool held_ = false;
};

// Releases every held widget, so what is on the screen is up to date: before the task sleeps,
// and before a window is grabbed.
void releaseHeldPaints();
