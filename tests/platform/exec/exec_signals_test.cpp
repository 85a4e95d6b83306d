// The task's signals: allocation of bits, raising, setting and Wait with and without the event pump.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "platform/exec/exec.h"
#include "platform/exec/event_pump.h"

namespace {

// Exercises the signal bits of the calling task, which stay allocated or raised from one test to
// the next. The tests that allocate bits therefore free them at the end, and this one needs all
// sixteen upper bits free when it starts.
TEST(DosSignals, AllocSignalHandsOutTheUpperBits) {
    std::vector<BYTE> bits;
    for (int i = 0; i < 16; ++i) bits.push_back(AllocSignal(SIGF_NONE));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bits[static_cast<size_t>(i)], 16 + i);
    EXPECT_EQ(AllocSignal(SIGF_NONE), -1);
    FreeSignal(20);
    // Bit 4 is below the range handed out and is refused. A bit asked for by number is granted
    // only while free, so 20 succeeds once and then gives -1.
    EXPECT_EQ(AllocSignal(4), -1);
    EXPECT_EQ(AllocSignal(20), 20);
    EXPECT_EQ(AllocSignal(20), -1);
    for (BYTE bit : bits) FreeSignal(bit);
    EXPECT_EQ(AllocSignal(SIGF_NONE), 16);
    FreeSignal(16);
}

TEST(DosSignals, WaitReturnsAndClearsOnlyTheAwaitedRaisedBits) {
    const ULONG a = 1u << AllocSignal(SIGF_NONE);
    const ULONG b = 1u << AllocSignal(SIGF_NONE);
    const ULONG c = 1u << AllocSignal(SIGF_NONE);
    Signal(a | c);
    EXPECT_EQ(Wait(a | b), a);
    EXPECT_EQ(SetSignal(0, 0) & (a | b | c), c);
    // SetSignal returns the state before the change: c still shows here, although this call clears
    // it and raises b.
    EXPECT_EQ(SetSignal(b, b | c) & (a | b | c), c);
    EXPECT_EQ(Wait(a | b | c), b);
    EXPECT_EQ(SetSignal(0, 0) & (a | b | c), 0u);
    for (ULONG mask : {a, b, c}) FreeSignal(static_cast<BYTE>(__builtin_ctz(mask)));
}

ULONG pumpRaises = 0;
int blockingPumps = 0;
void raisingPump(bool block, int timeoutMs) {
    if (block) ++blockingPumps;
    // Only the third blocking call raises the signal, so Wait has to keep calling the pump and
    // stop right after it.
    if (blockingPumps == 3) Signal(pumpRaises);
}

TEST(DosSignals, WaitRunsTheEventPumpUntilASignalArrives) {
    const BYTE bit = AllocSignal(SIGF_NONE);
    pumpRaises = 1u << bit;
    blockingPumps = 0;
    setEventPump(raisingPump);
    EXPECT_EQ(Wait(pumpRaises), pumpRaises);
    setEventPump(nullptr);
    EXPECT_EQ(blockingPumps, 3);
    FreeSignal(bit);
}

TEST(DosSignals, WaitWithoutPumpSeesSignalsFromAnotherThread) {
    const BYTE bit = AllocSignal(SIGF_NONE);
    std::thread raiser([bit] { Signal(1u << bit); });
    EXPECT_EQ(Wait(1u << bit), 1u << bit);
    raiser.join();
    FreeSignal(bit);
}

TEST(DosSignals, InterruptAndTerminateRaiseTheBreakSignalOnceCaught) {
    CatchBreakSignals();
    for (int hostSignal : {SIGINT, SIGTERM}) {
        SetSignal(0, SIGBREAKF_CTRL_C);
        ASSERT_EQ(std::raise(hostSignal), 0);
        EXPECT_EQ(SetSignal(0, SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C, SIGBREAKF_CTRL_C) << hostSignal;
    }
    // The signal is already pending when Wait is called, so Wait must return at once and clear it.
    std::raise(SIGTERM);
    EXPECT_EQ(Wait(SIGBREAKF_CTRL_C), SIGBREAKF_CTRL_C);
    EXPECT_EQ(SetSignal(0, 0) & SIGBREAKF_CTRL_C, 0u);
}

}  // namespace
