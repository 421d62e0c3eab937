// The window on a real X server: tools/window-screenshot.sh starts Xvfb, runs the window
// on the xcb platform, clicks a cell of the right map and saves a screenshot. The test
// holds the inspector to the clicked unit and the screenshot to the window's size; it is
// skipped only where Xvfb cannot start.
#include <QImage>
#include <gtest/gtest.h>
#include <regex>

#include "support/Processes.h"
#include "support/TemporaryDirectory.h"

namespace {

TEST(XvfbScreenshot, AClickOnAMapCellShowsThatUnitInTheInspectorAndTheScreenshotIsSaved)
{
    TemporaryDirectory scratch;
    const std::string shot = (scratch.Path() / "window.png").string();
    Program script;
    script.argv = {KORVEL_SCREENSHOT_SCRIPT, shot, "20", "11"};
    script.env = {std::string("KORVEL_SCREENSHOT=") + KORVEL_SCREENSHOT};
    const ProgramResult result = RunProgram(script);
    if (result.status == 77)
        GTEST_SKIP() << "Xvfb cannot start here: " << result.err;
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
}  // namespace
