// A working directory that cannot be written. The test runs as root in CI, where file
// permissions do not stop a write, so the opens are made to fail through the file-open
// seam, as a read-only directory would make them fail.
#include <QApplication>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "EventPump.h"
#include "MessageDisplay.h"
#include "WindowTesting.h"
#include "model/OutputFile.h"

namespace {
// Opens like fopen, but refuses files whose name starts with `refusedPrefix`.
const char* refusedPrefix = "";
FILE* RefusingOpen(const char* path, const char* mode)
{
    if (std::strncmp(path, refusedPrefix, std::strlen(refusedPrefix)) == 0) {
        errno = EACCES;
        return nullptr;
    }
    return std::fopen(path, mode);
}

class UnwritableFiles : public WindowTestBase {
protected:
    void Refuse(const char* prefix)
    {
        refusedPrefix = prefix;
        OpenFileHook = RefusingOpen;
    }
    void TearDown() override
    {
        OpenFileHook = std::fopen;
        WindowTestBase::TearDown();
    }
};

TEST_F(UnwritableFiles, RunLogThatCannotBeCreatedIsReportedOnceAndTrainingGoesOn)
{
    Refuse("log");
    CreateForm();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("\"log\""), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find(std::strerror(EACCES)), std::string::npos) << messages[0];
    EXPECT_EQ(LogFile, nullptr);
    EXPECT_EQ(Model->LogStream, nullptr);
    EXPECT_EQ(PictureOf(Form1->FirstMap), PictureOf(Form1->Map));
    EXPECT_NE(Form1->Map->Pixel(0, 0), Colour::White) << "the map was painted";

    onPump = [] {
        if (Model->StepCount >= 2)
            Form1->Stop->click();
    };
    Form1->Start->click();
    EXPECT_EQ(Model->StepCount, 2);
    EXPECT_EQ(messages.size(), 1u) << "said once";
    EXPECT_EQ(ReadFile("log"), "<missing>");
}

TEST_F(UnwritableFiles, ReceptiveFieldFileThatCannotBeOpenedIsReportedAndNothingIsWritten)
{
    CreateForm();
    WriteFile("rf-l.log", "old left\n");
    WriteFile("rf-r.log", "old right\n");
    for (const char* refused : {"rf-l.log", "rf-r.log"}) {
        SCOPED_TRACE(refused);
        messages.clear();
        Refuse(refused);
        Form1->Button1->click();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(refused), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(std::strerror(EACCES)), std::string::npos) << messages[0];
        EXPECT_EQ(ReadFile("rf-l.log"), "old left\n");
        EXPECT_EQ(ReadFile("rf-r.log"), "old right\n");
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("."))
        ++files;
    EXPECT_EQ(files, 3u) << "log, rf-l.log and rf-r.log; no temporary file left behind";
}

TEST_F(UnwritableFiles, TerminationSignalWhileTheMessageIsOpenClosesItAndTheProgram)
{
    Refuse("log");
    // A real message box this time; the signal arrives while it waits for the user.
    SetMessageRecorder({});
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    CreateForm();
    EXPECT_TRUE(Form1->CloseDeferred());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(Form1->FirstMap->Pixel(0, 0), Colour::White) << "the first map was abandoned";
    ProcessPendingEvents();
    EXPECT_FALSE(Form1->isVisible());
}
}  // namespace
