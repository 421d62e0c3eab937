// Map pictures: the picture function against pixels worked out by hand, "Save picture…"
// on the window's two map pictures, and the pictures korvel-train writes.
#include <QImage>
#include <set>
#include <utility>

#include "support/Processes.h"
#include "picture/MapPicture.h"
#include "WindowTesting.h"

using namespace korvel;

namespace {
using Pixels = std::set<std::pair<int, int>>;

TEST(MapPicture, CellsAndLinesFollowTheCanvasRulesTiesIncluded)
{
    // Unit (18, 18) at angle 0, unit (18, 19) at 12·pi/24; no other unit measured.
    const QImage picture = PaintMapPicture({AngleOfTestIndex(0), AngleOfTestIndex(12)}, 18, 72);
    ASSERT_EQ(picture.size(), QSize(384, 384));
    // Unit (18, 18): black, a yellow line on y = 5 from x = 8 down to x = 3 (x = 2 is the
    // unpainted end point).
    Pixels horizontal;
    for (int x = 3; x <= 8; ++x)
        horizontal.insert({x, 5});
    // Unit (18, 19), the cell below: grey 254, a black line from (4, 12) to (5, 18),
    // end point left out. Six steps down, one across: the exact x is 4 + i/6, so it
    // stays 4 up to the tie at y = 15 (4.5 goes to the start's side), then is 5.
    const Pixels steep = {{4, 12}, {4, 13}, {4, 14}, {4, 15}, {5, 16}, {5, 17}};
    for (int y = 0; y < 384; ++y) {
        for (int x = 0; x < 384; ++x) {
            QRgb expected = Colour::White;
            if (x < 10 && y < 10)
                expected = horizontal.count({x, y}) ? Colour::Yellow : Colour::Black;
            else if (x < 10 && y < 20)
                expected = steep.count({x, y}) ? Colour::Black : Colour::Grey(254);
            ASSERT_EQ(picture.pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST(MapPicture, LastUnitFillsTheLastCellAndTheStripsStayWhite)
{
    // Every unit at 6·pi/24 (grey 127): the 360 × 360 cells, then white.
    const QImage picture = PaintMapPicture(std::vector<float>(36 * 36, AngleOfTestIndex(6)), 18, 72);
    EXPECT_EQ(picture.pixel(350, 350), Colour::Grey(127));
    EXPECT_EQ(picture.pixel(359, 359), Colour::Grey(127));
    for (int i = 0; i < 384; ++i) {
        EXPECT_EQ(picture.pixel(360, i), Colour::White);
        EXPECT_EQ(picture.pixel(i, 360), Colour::White);
    }
}

using PictureMenu = WindowTest;

TEST_F(PictureMenu, SavePictureWritesEitherMapAsShown)
{
    Form1->ShowLat->click();  // Map now differs from FirstMap
    ASSERT_NE(PictureOf(Form1->Map), PictureOf(Form1->FirstMap));
    const struct {
        const char* file;
        ImageControl* control;
    } cases[] = {{"first.png", Form1->FirstMap}, {"map.png", Form1->Map}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        chosenFile = c.file;
        const std::vector<std::string> entries = PickFromPictureMenu(c.control, QString::fromUtf8("Save picture…"));
        EXPECT_EQ(entries, std::vector<std::string>{"Save picture…"});
        ASSERT_FALSE(fileRequests.empty());
        EXPECT_EQ(fileRequests.back().use, FileUse::Save);
        EXPECT_EQ(fileRequests.back().suffix, "png");
        const QImage written(QString::fromUtf8(c.file), "png");
        ASSERT_FALSE(written.isNull());
        EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), PictureOf(c.control));
    }
    EXPECT_EQ(fileRequests.size(), 2u);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{"first.png", "log", "map.png"}));
}

using TrainerPictures = WindowTestBase;

TEST_F(TrainerPictures, FirstAndClosingMapArePaintedFromTheLogsFirstAndLastBlocks)
{
    const ProgramResult run =
        RunProgram({.argv = {KORVEL_TRAIN, "--seed", "3", "--steps", "2", "--map", "m.png", "--first-map", "f.png"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::vector<float>> maps = LogMaps(ReadFile("log"));
    ASSERT_EQ(maps.size(), 2u);
    const struct {
        const char* file;
        const std::vector<float>& angles;
    } cases[] = {{"f.png", maps.front()}, {"m.png", maps.back()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QImage written(QString::fromUtf8(c.file), "png");
        ASSERT_EQ(written.size(), QSize(384, 384));
        EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), PaintMapPicture(c.angles, 18, 72));
    }
}
}  // namespace
