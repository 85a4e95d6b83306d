// The paint throttle: a held widget has its updates switched off until its release timer runs.
#include "platform/toolkit/toolkit_paint_throttle.h"

#include <algorithm>
#include <vector>

#include <QWidget>

namespace {

// About the pace of a display; faster changes cannot be read anyway.
constexpr qint64 PAINT_INTERVAL_MS = 33;

std::vector<PaintThrottle*>& throttles() {
    static std::vector<PaintThrottle*> all;
    return all;
}

}  // namespace

PaintThrottle::PaintThrottle(QWidget& widget, std::function<void()> show) : widget_(widget), show_(std::move(show)) {
    releaseTimer_.setSingleShot(true);
    QObject::connect(&releaseTimer_, &QTimer::timeout, [this] { release(); });
    throttles().push_back(this);
}

PaintThrottle::~PaintThrottle() {
    auto& all = throttles();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void PaintThrottle::hold() {
    // With its updates off, the widget's own repaint() and update() calls do nothing.
    if (!held_) {
        held_ = true;
        widget_.setUpdatesEnabled(false);
    }
    if (releaseTimer_.isActive()) return;
    const qint64 since = sinceRelease_.isValid() ? sinceRelease_.elapsed() : PAINT_INTERVAL_MS;
    releaseTimer_.start(static_cast<int>(std::max<qint64>(0, PAINT_INTERVAL_MS - since)));
}

void PaintThrottle::release() {
    releaseTimer_.stop();
    if (!held_) return;
    held_ = false;
    sinceRelease_.restart();
    show_();
    widget_.setUpdatesEnabled(true);
    // Painted here, from the event loop: left to a later round, the next hold would drop the paint.
    widget_.repaint();
}

void releaseHeldPaints() {
    for (PaintThrottle* throttle : throttles()) throttle->release();
}
