// The guard around event handlers: whatever a handler throws is shown, and the rest of
// the handler is skipped.
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/HandlerGuard.h"
#include "ui/MessageDisplay.h"

using namespace korvel;

namespace {
// Throws different kinds of values inside RunGuarded and checks which text reaches the message
// display. Each test installs a recorder that collects messages into a local vector, runs the
// guarded body, removes the recorder and only then examines what was collected. The table pairs
// each thrown value with its text, and a separate test covers a body that returns normally.
struct GuardCase {
    const char* name;
    std::function<void()> thrower;
    std::string shown;
};

class HandlerGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(HandlerGuard, ShowsTheMessageOnceAndSkipsTheRest)
{
    std::vector<std::string> shown;
    SetMessageRecorder([&](const std::string& text) { shown.push_back(text); });
    bool restRan = false;
    RunGuarded([&] {
        GetParam().thrower();
        // Stays false only if the exception left the body at the line above.
        restRan = true;
    });
    // The recorder holds a reference to the local vector, so it must be removed before this
    // function returns.
    SetMessageRecorder({});
    EXPECT_FALSE(restRan);
    // Comparing whole vectors checks the text and the count together: a message shown twice fails
    // as well as a wrong one.
    EXPECT_EQ(shown, std::vector<std::string>{GetParam().shown});
}

// The lambda at the end makes each case's name part of its test name, so names must be unique and
// without blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandlerGuard,
    ::testing::Values(GuardCase{"OwnException", [] { throw Exception("bad text"); }, "bad text"},
                      GuardCase{"ConversionError", [] { throw ConversionError("\"x\" is not a number"); },
                                "\"x\" is not a number"},
                      GuardCase{"FailedAllocation", [] { throw std::bad_alloc(); }, "Out of memory"},
                      GuardCase{"StandardException", [] { throw std::runtime_error("disk gone"); }, "disk gone"},
                      // No message of its own: never an empty box.
                      GuardCase{"AnythingElse", [] { throw 42; }, "An unexpected error stopped this action."},
                      GuardCase{"OwnExceptionWithoutText", [] { throw Exception(""); },
                                "An unexpected error stopped this action."},
                      GuardCase{"StandardExceptionWithoutText", [] { throw std::runtime_error(""); },
                                "An unexpected error stopped this action."}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(HandlerGuardQuiet, ShowsNothingWhenTheBodyReturns)
{
    std::vector<std::string> shown;
    SetMessageRecorder([&](const std::string& text) { shown.push_back(text); });
    bool ran = false;
    RunGuarded([&] { ran = true; });
    SetMessageRecorder({});
    EXPECT_TRUE(ran);
    EXPECT_TRUE(shown.empty());
}
}  // namespace
