// A working directory that cannot be written, or that fills up. The test runs as root in
// CI, where file permissions do not stop a write, so the opens are made to fail through
// the file-open seam, as a read-only directory would make them fail, and a full disk is
// a limit on the size of the process's files.
#include <QApplication>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include "ui/EventPump.h"
#include "ui/MessageDisplay.h"
#include "WindowTesting.h"
#include "model/OutputFile.h"

using namespace korvel;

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

// How many messages name `file` and give `reason`.
int Said(const std::vector<std::string>& messages, const std::string& file, const std::string& reason)
{
    int count = 0;
    for (const std::string& text : messages)
        count += text.find(file) != std::string::npos && text.find(reason) != std::string::npos;
    return count;
}

struct BreakCase {
    const char* name;
    bool full;  // the disk fills up; else the directory turns read-only
    int error;
};

class DirectoryBreaksWhileTraining : public UnwritableFiles, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(DirectoryBreaksWhileTraining, EachFileIsReportedNoneIsLeftHalfWrittenAndTheProgramGoesOn)
{
    const BreakCase& c = GetParam();
    CreateForm();
    const std::vector<std::pair<std::string, std::string>> earlier = {
        {"map.png", "an earlier picture"}, {"net.korvel", "an earlier network"},
        {"rf-l.log", "old left\n"}, {"rf-r.log", "old right\n"}};
    for (const auto& [file, content] : earlier)
        WriteFile(file, content);
    std::optional<FileSizeLimit> full;
    bool broken = false;
    onPump = [&] {
        if (!broken && Model->StepCount == 1) {
            broken = true;
            if (c.full)
                full.emplace(512);  // far below the run log's size already
            else
                Refuse("");
            // What works during training: Log RF and "Save picture…".
            Form1->Button1->click();
            chosenFile = "map.png";
            PickFromPictureMenu(Form1->Map, QString::fromUtf8("Save picture…"));
        }
        if (Model->StepCount >= 3)
            Form1->Stop->click();
    };
    Form1->Start->click();
    EXPECT_EQ(Model->StepCount, 3) << "training went on";
    chosenFile = "net.korvel";
    PressKey(Qt::CTRL | Qt::Key_S);

    const std::string reason = std::strerror(c.error);
    for (const char* file : {"rf-l.log", "map.png", "net.korvel"})
        EXPECT_EQ(Said(messages, file, reason), 1) << file;
    for (const auto& [file, content] : earlier)
        EXPECT_EQ(ReadFile(file), content) << file;
    EXPECT_EQ(DirectoryEntries(),
              (std::vector<std::string>{"log", "map.png", "net.korvel", "rf-l.log", "rf-r.log"}))
        << "no temporary file left behind";
    const std::string log = RunLog();
    if (c.full) {
        // The log stops at the last record that fitted, and says so once.
        EXPECT_EQ(Said(messages, "\"log\"", reason), 1);
        EXPECT_EQ(messages.size(), 4u);
        EXPECT_EQ(CountBlocks(log), 1);
        EXPECT_EQ(IterationLines(log), std::vector<std::string>{"step[0] started"});
        EXPECT_EQ(Lines(log).size(), 38u);
    } else {
        // An open file is not affected by the directory's permissions.
        EXPECT_EQ(messages.size(), 3u);
        EXPECT_EQ(CountBlocks(log), 2);
        EXPECT_EQ(IterationLines(log).size(), 3u);
    }

    // Once the directory mends, every file is written again.
    full.reset();
    OpenFileHook = std::fopen;
    messages.clear();
    Form1->Button1->click();
    PressKey(Qt::CTRL | Qt::Key_S);
    EXPECT_TRUE(messages.empty());
    EXPECT_NE(ReadFile("rf-l.log"), "old left\n");
    EXPECT_NE(ReadFile("net.korvel"), "an earlier network");
}

INSTANTIATE_TEST_SUITE_P(Breaks, DirectoryBreaksWhileTraining,
                         ::testing::Values(BreakCase{"ReadOnly", false, EACCES}, BreakCase{"Full", true, EFBIG}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct FillCase {
    const char* name;
    long room;        // bytes the run log may still grow by after Reset
    int wholeSteps;   // iteration lines that fit whole
};

class RunLogFillingUp : public WindowTestBase, public ::testing::WithParamInterface<FillCase> {};

TEST_P(RunLogFillingUp, EndsOnItsLastWholeRecordAndTrainingGoesOn)
{
    CreateForm();
    const std::string atReset = RunLog();
    {
        FileSizeLimit full(static_cast<long>(atReset.size()) + GetParam().room);
        onPump = [] {
            if (Model->StepCount >= 3)
                Form1->Stop->click();
        };
        Form1->Start->click();
    }
    EXPECT_EQ(Model->StepCount, 3);
    std::string expected = atReset;
    for (int i = 0; i < GetParam().wholeSteps; ++i)
        expected += "step[" + std::to_string(i) + "] started\n";
    EXPECT_EQ(RunLog(), expected);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(Said(messages, "\"log\"", std::strerror(EFBIG)), 1) << messages[0];

    // The next Reset starts a sound run log.
    onPump = nullptr;
    Form1->Reset->click();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(Lines(RunLog()).size(), 37u);
}

// An iteration line is 16 bytes up to step 9.
INSTANTIATE_TEST_SUITE_P(Records, RunLogFillingUp,
                         ::testing::Values(FillCase{"InsideAnIterationLine", 16 + 5, 1},
                                           FillCase{"InsideTheClosingBlock", 3 * 16 + 100, 3}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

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
