// The window on a real X server: tools/window-screenshot.sh starts Xvfb, runs the window
// on the xcb platform, clicks a cell of the right map and saves a screenshot. The test
// holds the inspector to the clicked unit and the screenshot to the window's size; it is
// skipped only where Xvfb is not installed: an Xvfb that does not start is a failure.
#include <QImage>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/Processes.h"
#include "support/TemporaryDirectory.h"

namespace {

// Whether a program `name` lies in a directory of $PATH, as the shell looks it up.
bool OnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

TEST(XvfbScreenshot, AClickOnAMapCellShowsThatUnitInTheInspectorAndTheScreenshotIsSaved)
{
    if (!OnPath("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    TemporaryDirectory scratch;
    const std::string shot = (scratch.Path() / "window.png").string();
    Program script;
    script.argv = {KORVEL_SCREENSHOT_SCRIPT, shot, "20", "11"};
    script.env = {std::string("KORVEL_SCREENSHOT=") + KORVEL_SCREENSHOT};
    const ProgramResult result = RunProgram(script);
    // Xvfb is there: whatever keeps it or the window from running fails the test.
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    std::smatch clicked, inspected;
    ASSERT_TRUE(std::regex_search(result.out, clicked, std::regex("clicked unit \\((\\d+), (\\d+)\\)"))) << result.out;
    ASSERT_TRUE(std::regex_search(result.out, inspected, std::regex("inspector unit \\((\\d+), (\\d+)\\)"))) << result.out;
    EXPECT_EQ(inspected[1], clicked[1]);
    EXPECT_EQ(inspected[2], clicked[2]);
    const QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull());
    // The block, the menu bar above it and the inspector beside it.
    EXPECT_GE(picture.width(), 829 + 320);
    EXPECT_GT(picture.height(), 560);
    // The first map's legend: grey x / 3 at (32 + x, menu bar + 8 …), here its black end
    // and its white end, so the picture is the window's and not a blank screen.
    bool legendSeen = false;
    for (int y = 0; y < 60 && !legendSeen; ++y)
        legendSeen = picture.pixel(33, y) == qRgb(0, 0, 0) && picture.pixel(32 + 767, y) == qRgb(255, 255, 255);
    EXPECT_TRUE(legendSeen);
}

// The script's own statuses: 77 (a skip) only when there is no Xvfb; an Xvfb that is
// installed but exits at once is a failure that says so.
TEST(XvfbScreenshot, TheScriptSkipsOnlyWithoutXvfb)
{
    TemporaryDirectory scratch;
    const std::filesystem::path none = scratch.Path() / "none", broken = scratch.Path() / "broken";
    std::filesystem::create_directories(none);
    std::filesystem::create_directories(broken);
    std::ofstream(broken / "Xvfb") << "#!/bin/sh\nexit 1\n";
    std::filesystem::permissions(broken / "Xvfb", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    const struct {
        const char* name;
        std::string path;
        int status;
        const char* said;
    } cases[] = {
        {"not installed", none.string(), 77, "Xvfb is not installed"},
        {"installed, does not start", broken.string() + ":" + (path ? path : "/usr/bin:/bin"), 1, "Xvfb did not start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Program script;
        script.argv = {KORVEL_SCREENSHOT_SCRIPT, (scratch.Path() / "window.png").string(), "1", "1"};
        script.env = {"PATH=" + c.path, std::string("KORVEL_SCREENSHOT=") + KORVEL_SCREENSHOT};
        const ProgramResult result = RunProgram(script);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(scratch.Path() / "window.png"));
    }
}
}  // namespace
