// How fast the bytes of an action arrive over the last few seconds, and how long its rest will take.
#include "app/transfer_rate.h"

#include "app/outcome.h"

namespace {

// Long enough to smooth out reads that come in bursts, short enough to follow a change of speed.
constexpr QUAD WINDOW_TICKS = 5 * TICKS_PER_SECOND;
constexpr QUAD SAMPLE_SPACING_TICKS = TICKS_PER_SECOND / 10;
// Before this the few bytes seen say nothing of the speed to come.
constexpr QUAD FIRST_ESTIMATE_TICKS = TICKS_PER_SECOND;

std::string twoDigits(QUAD value) { return (value < 10 ? "0" : "") + std::to_string(value); }

}  // namespace

void noteArrivedBytes(TransferRate& rate, QUAD tick, QUAD arrived) {
    std::deque<TransferRate::Sample>& samples = rate.samples;
    if (!samples.empty() && tick < samples.back().tick) {
        samples.clear();
        rate.firstTick = -1;
    }
    if (rate.firstTick < 0) rate.firstTick = tick;
    // The newest sample moves along until it is far enough from the one before it.
    if (samples.size() >= 2 && tick - samples[samples.size() - 2].tick < SAMPLE_SPACING_TICKS)
        samples.back() = {tick, arrived};
    else
        samples.push_back({tick, arrived});
    // One sample at or before the window's start stays, so that the window spans it whole.
    while (samples.size() > 2 && samples[1].tick <= tick - WINDOW_TICKS) samples.pop_front();
}

TransferPace transferPace(const TransferRate& rate, QUAD remaining) {
    TransferPace pace;
    if (rate.samples.size() < 2) return pace;
    const TransferRate::Sample& oldest = rate.samples.front();
    const TransferRate::Sample& newest = rate.samples.back();
    const QUAD span = newest.tick - oldest.tick;
    if (newest.tick - rate.firstTick < FIRST_ESTIMATE_TICKS || span <= 0) return pace;
    const QUAD perSecond = (newest.bytes - oldest.bytes) * TICKS_PER_SECOND / span;
    pace.bytesPerSecond = perSecond > 0 ? perSecond : 0;
    if (perSecond > 0 && remaining >= 0) pace.secondsLeft = (remaining + perSecond - 1) / perSecond;
    return pace;
}

std::string rateText(QUAD bytesPerSecond) { return byteSizeText(bytesPerSecond) + "/s"; }

std::string timeLeftText(QUAD seconds) {
    const QUAD hours = seconds / 3600;
    const QUAD minutes = seconds / 60 % 60;
    const std::string clock = hours > 0 ? std::to_string(hours) + ":" + twoDigits(minutes) : std::to_string(minutes);
    return clock + ":" + twoDigits(seconds % 60) + " left";
}

std::string paceText(const TransferPace& pace, const std::string& separator) {
    if (!pace.bytesPerSecond) return std::string();
    std::string text = rateText(*pace.bytesPerSecond);
    if (pace.secondsLeft) text += separator + timeLeftText(*pace.secondsLeft);
    return text;
}
