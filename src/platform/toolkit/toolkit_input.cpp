// Window input: Qt events become queued messages and raised signals; Wait runs Qt until one is raised.
#include "platform/toolkit/toolkit_input.h"

#include <cstdio>
#include <cstdlib>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "platform/toolkit/toolkit_listbrowser.h"
#include "platform/toolkit/toolkit_paint_throttle.h"
#include "platform/toolkit/toolkit_window.h"

namespace {

InputSeam* person = nullptr;
// Counts every message queued anywhere, so the pump can tell whether a person acted.
unsigned long long messagesQueued = 0;
int idleTurnsOfPerson = 0;
// A person who leaves the task waiting this often in a row would hang the test run.
constexpr int maximumIdleTurnsOfPerson = 5;

// A transfer reads input after every read from the network and pumps before every wait on it;
// served at most this often meanwhile, the windows answer as quickly as a person can tell, and a
// batch of small files no longer spends a tenth of its time on them.
constexpr qint64 TRANSFER_ROUND_INTERVAL_MS = 10;

// Whether a task that reads input without waiting is due a round of window-system events.
bool roundDue() {
    static QElapsedTimer sinceRound;
    if (sinceRound.isValid() && sinceRound.elapsed() < TRANSFER_ROUND_INTERVAL_MS) return false;
    sinceRound.start();
    return true;
}

}  // namespace

void setInputSeam(InputSeam* seam) {
    person = seam;
    idleTurnsOfPerson = 0;
}

InputSeam* inputSeam() { return person; }

void queueInput(WindowObject& window, const InputMessage& message) {
    if (window.locked) return;
    window.queue.push_back(message);
    ++messagesQueued;
    Signal(window.signalMask());
}

ULONG handleInput(WindowObject& window, UWORD* code) {
    if (person) person->polling(&window);
    // One round is enough here: whatever it posts is handled by the next read of input.
    if (roundDue()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (!window.queue.empty()) {
        InputMessage message = window.queue.front();
        window.queue.pop_front();
        if (message.isWheel) {
            if (window.hook && window.hook->h_Entry && (window.hookBits & IDCMP_EXTENDEDMOUSE)) {
                IntuiMessage intuiMessage;
                intuiMessage.Class = IDCMP_EXTENDEDMOUSE;
                intuiMessage.Code = IMSGCODE_INTUIWHEELDATA;
                intuiMessage.IAddress = &message.wheel;
                window.hook->h_Entry(window.hook, &window, &intuiMessage);
            }
            continue;
        }
        if (message.listEvent) noteListReleaseTaken(window, static_cast<UWORD>(message.result & WMHI_GADGETMASK), message.listEvent);
        if (code) *code = message.code;
        return message.result;
    }
    return WMHI_LASTMSG;
}

void processPendingEvents() {
    if (!QCoreApplication::instance()) return;
    // Handling window-system events posts resize and layout events, which a second round handles.
    for (int round = 0; round < 2; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
    }
}

namespace {

void askPersonToAct() {
    const unsigned long long before = messagesQueued;
    processPendingEvents();
    if (messagesQueued != before) return;
    person->waitingForInput();
    processPendingEvents();
    if (messagesQueued != before) {
        idleTurnsOfPerson = 0;
        return;
    }
    if (++idleTurnsOfPerson >= maximumIdleTurnsOfPerson) {
        std::fprintf(stderr, "toolkit: the task waits for input and the person did nothing %d times in a row\n",
                     idleTurnsOfPerson);
        std::abort();
    }
}

void sleepInQt(int timeoutMs) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) return;
    // The timer bounds the sleep: the dispatcher returns once it has handled some event.
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    wakeUp.start(timeoutMs > 0 ? timeoutMs : 0);
    dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents();
}

}  // namespace

void pumpToolkitEvents(bool block, int timeoutMs) {
    if (!QCoreApplication::instance()) return;
    if (!block) {
        if (roundDue()) processPendingEvents();
        return;
    }
    // What the task leaves on the screen while it waits is what it last set.
    releaseHeldPaints();
    if (person) {
        askPersonToAct();
        return;
    }
    const unsigned long long before = messagesQueued;
    processPendingEvents();
    if (messagesQueued == before) sleepInQt(timeoutMs);
}
