/*
 * Runs the application's event loop briefly from inside a computation, at limited intervals.
 */
#include "ui/EventPump.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>

namespace korvel {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto PumpInterval = std::chrono::milliseconds(8);
}  // namespace

void ProcessPendingEvents()
{
    const QCoreApplication* application = QCoreApplication::instance();
    // Another thread's call does nothing here, so window handlers are not run from it.
    if (application && QThread::currentThread() == application->thread())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PumpPendingEventsThrottled()
{
    static Clock::time_point lastHandled;
    if (Clock::now() - lastHandled < PumpInterval)
        return;
    ProcessPendingEvents();
    // Read again after the handling, so slow handlers are still followed by a full 8 ms of
    // computing.
    lastHandled = Clock::now();
}

}  // namespace korvel
