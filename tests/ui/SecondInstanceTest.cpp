// A second run in the same working directory: the run log belongs to whichever run
// opened it first. The window that comes second says so, leaves the other run's log
// alone and works without one until a Reset finds the log free.
#include <cstring>

#include "WindowTesting.h"
#include "model/RunLog.h"

using namespace korvel;

namespace {
using SecondInstance = WindowTestBase;

TEST_F(SecondInstance, RunLogHeldByAnotherRunIsLeftAloneAndTheWindowWorksWithoutOne)
{
    std::string error;
    FILE* other = OpenRunLog("log", error);
    ASSERT_NE(other, nullptr) << error;
    std::fputs("step[7] started\n", other);

    CreateForm();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("\"log\""), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("another korvel run in this directory"), std::string::npos) << messages[0];
    EXPECT_EQ(LogFile, nullptr);
    EXPECT_EQ(Model->LogStream, nullptr);
    EXPECT_NE(Form1->Map->Pixel(0, 0), Colour::White) << "the map was measured";
    EXPECT_EQ(PictureOf(Form1->FirstMap), PictureOf(Form1->Map));

    onPump = [] {
        if (Model->StepCount >= 1)
            Form1->Stop->click();
    };
    Form1->Start->click();
    EXPECT_EQ(Model->StepCount, 1);
    EXPECT_EQ(messages.size(), 1u) << "said once";
    EXPECT_EQ(ReadFile("log"), "step[7] started\n") << "neither truncated nor written to";

    // Once the other run has closed it, the next Reset takes the log over.
    std::fclose(other);
    onPump = nullptr;
    Form1->Reset->click();
    EXPECT_EQ(messages.size(), 1u);
    ASSERT_NE(LogFile, nullptr);
    const std::vector<std::string> lines = Lines(RunLog());
    ASSERT_EQ(lines.size(), 37u);
    ExpectSelectivityBlock(lines, 0);
}

TEST_F(SecondInstance, WindowHoldsItsRunLogAgainstALaterRun)
{
    CreateForm();
    ASSERT_NE(LogFile, nullptr);
    const std::string log = RunLog();
    std::string error;
    EXPECT_EQ(OpenRunLog("log", error), nullptr);
    EXPECT_EQ(error, "another korvel run in this directory is writing it");
    EXPECT_EQ(RunLog(), log) << "the later run truncated nothing";
}
}  // namespace
