// The run log's stream: one run's alone while open, emptied only once it is, and
// written call by call so that the file always ends on a whole record.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/TemporaryDirectory.h"
#include "support/FileSizeLimit.h"
#include "model/RunLog.h"
#include "support/TextFiles.h"

using namespace korvel;

namespace {
class RunLog : public testing::Test {
protected:
    const TemporaryDirectory dir;
    const std::string path = dir / "log";
};

TEST_F(RunLog, IsEmptiedOnlyOnceItsLockIsTakenAndASecondOpenIsRefused)
{
    WriteText(path, "an earlier run's records\n");
    std::string error;
    FILE* first = OpenRunLog(path, error);
    ASSERT_NE(first, nullptr) << error;
    EXPECT_EQ(ReadText(path), "");
    std::fputs("step[0] started\n", first);
    EXPECT_EQ(ReadText(path), "step[0] started\n") << "written as it goes";

    // A second open in this very process: flock locks belong to the open, so it conflicts.
    FILE* second = OpenRunLog(path, error);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(error, "another korvel run in this directory is writing it");
    EXPECT_EQ(ReadText(path), "step[0] started\n") << "the refused open truncated nothing";
    // The lock is the ordinary advisory one: any other flock user sees it too.
    const int other = open(path.c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);

    EXPECT_EQ(std::fclose(first), 0);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "closing the log released it";
    close(other);
    FILE* third = OpenRunLog(path, error);
    ASSERT_NE(third, nullptr) << error;
    EXPECT_EQ(ReadText(path), "");
    std::fclose(third);
}

TEST_F(RunLog, FileThatCannotBeOpenedGivesTheReason)
{
    std::string error;
    EXPECT_EQ(OpenRunLog(dir / "no/such/directory/log", error), nullptr);
    EXPECT_EQ(error, std::strerror(ENOENT));
}

TEST_F(RunLog, CallThatDoesNotFitIsTakenBackAndEveryLaterCallFails)
{
    const std::string records[] = {"step[0] started\n", "Selectivity testing\n0.000 0.131 \n0.262 3.011 \n",
                                   "step[1] started\n"};
    struct Case {
        const char* name;
        long limit;       // bytes the file may hold
        int wholeRecords;
    };
    const Case cases[] = {
        {"no room at all", 0, 0},
        {"inside the first record", 5, 0},
        {"inside the block", 16 + 30, 1},
        {"right after the block", 16 + 48, 2},
        {"room for all", 1000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        FILE* log = OpenRunLog(path, error);
        ASSERT_NE(log, nullptr) << error;
        std::string expected;
        {
            const FileSizeLimit full(c.limit);
            for (int i = 0; i < 3; ++i) {
                const bool fits = i < c.wholeRecords;
                EXPECT_EQ(std::fputs(records[i].c_str(), log) >= 0, fits) << "record " << i;
                if (fits)
                    expected += records[i];
            }
        }
        EXPECT_EQ(ReadText(path), expected);
        const bool failed = c.wholeRecords < 3;
        EXPECT_EQ(std::ferror(log) != 0, failed);
        EXPECT_EQ(RunLogFailure(log), failed ? std::strerror(EFBIG) : "");
        // With room again, a failed log stays as it ended.
        std::fprintf(log, "step[%d] started\n", 2);
        if (failed)
            EXPECT_EQ(ReadText(path), expected);
        else
            EXPECT_EQ(ReadText(path), expected + "step[2] started\n");
        std::fclose(log);
    }
}

TEST_F(RunLog, FailureIsAskedOnlyOfOpenRunLogs)
{
    EXPECT_EQ(RunLogFailure(stdout), "");
}
}  // namespace
