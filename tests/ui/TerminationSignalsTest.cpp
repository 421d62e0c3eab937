// The handler of SIGINT and SIGTERM runs between any two instructions of the window's
// thread: it must leave errno as the interrupted code had it.
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>

#include "ui/EventPump.h"

using namespace korvel;

namespace {
TEST(TerminationSignals, HandlerLeavesErrnoAsItWasEvenWhenItsWriteFails)
{
    struct sigaction installed = {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &installed), 0);
    ASSERT_NE(installed.sa_handler, SIG_DFL) << "the window's handler is installed";
    ASSERT_NE(installed.sa_handler, SIG_IGN) << "the window's handler is installed";
    // Each signal writes a byte to a pipe that nothing reads until events are handled. A
    // pipe holds 64 KiB: twice as many signals fill it, and every later write fails
    // (EAGAIN), which is where a handler that does not restore errno shows.
    long changedAt = -1;
    for (long i = 0; i < 2 * 65536 && changedAt < 0; ++i) {
        errno = ENOTTY;
        std::raise(SIGTERM);
        if (errno != ENOTTY)
            changedAt = i;
    }
    // Empties the pipe; there is no window, so the reaction to the signals does nothing.
    ProcessPendingEvents();
    EXPECT_EQ(changedAt, -1) << "errno changed by signal " << changedAt;
}
}  // namespace
