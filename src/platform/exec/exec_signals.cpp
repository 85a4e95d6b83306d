// The signals of the one task, and Wait, which keeps the windows alive while it sleeps.
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/exec/exec.h"
#include "platform/exec/event_pump.h"

namespace {

// Bits 0..15 belong to the system; the program's own signals come from the upper half.
constexpr int FIRST_USER_SIGNAL = 16;
constexpr int LAST_SIGNAL = 31;
constexpr int WAIT_PUMP_TIMEOUT_MS = 50;
constexpr auto WAIT_WITHOUT_PUMP = std::chrono::milliseconds(2);

// Atomic so that a helper thread of a test or of the toolkit, and a host signal handler, may raise
// signals too; a handler may only touch an atomic that needs no lock.
std::atomic<ULONG> raisedSignals{0};
static_assert(std::atomic<ULONG>::is_always_lock_free);
ULONG allocatedSignals = 0;

ULONG bitOf(int number) { return 1u << number; }

void raiseBreak(int) { raisedSignals.fetch_or(SIGBREAKF_CTRL_C); }

}  // namespace

BYTE AllocSignal(BYTE signalNumber) {
    int chosen = -1;
    if (signalNumber == SIGF_NONE) {
        for (int number = FIRST_USER_SIGNAL; number <= LAST_SIGNAL && chosen < 0; ++number)
            if ((allocatedSignals & bitOf(number)) == 0) chosen = number;
    } else if (signalNumber >= FIRST_USER_SIGNAL && signalNumber <= LAST_SIGNAL &&
               (allocatedSignals & bitOf(signalNumber)) == 0) {
        chosen = signalNumber;
    }
    if (chosen < 0) return -1;
    allocatedSignals |= bitOf(chosen);
    raisedSignals.fetch_and(~bitOf(chosen));
    return static_cast<BYTE>(chosen);
}

void FreeSignal(BYTE signalNumber) {
    if (signalNumber < FIRST_USER_SIGNAL || signalNumber > LAST_SIGNAL) return;
    allocatedSignals &= ~bitOf(signalNumber);
    raisedSignals.fetch_and(~bitOf(signalNumber));
}

void Signal(ULONG signalMask) { raisedSignals.fetch_or(signalMask); }

ULONG SetSignal(ULONG newSignals, ULONG mask) {
    ULONG old = raisedSignals.load();
    while (!raisedSignals.compare_exchange_weak(old, (old & ~mask) | (newSignals & mask))) {
    }
    return old;
}

ULONG Wait(ULONG signalMask) {
    // Nothing could ever end a wait on no signals.
    if (signalMask == 0) return 0;
    for (;;) {
        ULONG got = raisedSignals.fetch_and(~signalMask) & signalMask;
        if (got != 0) return got;
        if (EventPump pump = eventPump())
            pump(true, WAIT_PUMP_TIMEOUT_MS);
        else
            std::this_thread::sleep_for(WAIT_WITHOUT_PUMP);
    }
}

void CatchBreakSignals() {
    struct sigaction action{};
    action.sa_handler = raiseBreak;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep a break from looking like a failed read or write.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}
