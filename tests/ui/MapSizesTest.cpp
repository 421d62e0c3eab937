// The window at sheet sizes other than 72 / 24: the map fills the map area, every unit
// answers hover and click, Show Lat and Log RF follow the sheet; a map too large for one pixel
// a unit in the map area is shown whole and zooms until every unit has pixels of its own.
#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include "WindowTesting.h"
#include "picture/MapViews.h"

using namespace korvel;

namespace {
using MapSizesTest = WindowTest;

void SendMouse(ImageControl* picture, QEvent::Type type, QPoint p)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, p, picture->mapToGlobal(p), button, button, Qt::NoModifier);
    QApplication::sendEvent(picture, &event);
}

// A 48-unit sheet on a 16-cell retina, map margin 12: a map 24 units a side, 384 / 24 = 16
// pixels a cell, unit (12 + i, 12 + j) at pixels 16·i … 16·i + 15 along x.
class SmallSheetTest : public MapSizesTest {
protected:
    void SetUp() override
    {
        MapSizesTest::SetUp();
        Parameters p;
        p.CortexSize = 48;
        p.RetinaSize = 16;
        p.MapMargin = 12;
        AcceptNextParameters(p);
        Form1->Reset->click();
        ASSERT_EQ(Model->CortexSize, 48);
        ASSERT_EQ(MapMargin, 12);
    }
};

TEST_F(SmallSheetTest, HoverAndClickReachTheUnitOfEachCell)
{
    EXPECT_EQ(Form1->Map->Picture().size(), QSize(384, 384));
    EXPECT_EQ(Form1->Map->Zoom(), 1.0);
    const struct {
        QPoint pixel;
        int row, col;
    } cases[] = {
        {{0, 0}, 12, 12},      {{15, 15}, 12, 12},   {{16, 0}, 13, 12},    {{367, 383}, 34, 35},
        {{368, 368}, 35, 35},  {{383, 0}, 35, 12},   {{200, 100}, 24, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixel.x() * 1000 + c.pixel.y());
        SendMouse(Form1->Map, QEvent::MouseMove, c.pixel);
        EXPECT_TRUE(Form1->sb->PanelText(2).startsWith(QStringLiteral("Unit (%1, %2)").arg(c.row).arg(c.col)))
            << Form1->sb->PanelText(2).toStdString();
        SendMouse(Form1->FirstMap, QEvent::MouseButtonPress, c.pixel);
        EXPECT_EQ(Form1->Inspector->Row(), c.row);
        EXPECT_EQ(Form1->Inspector->Col(), c.col);
    }
}

TEST_F(SmallSheetTest, ShowLatOutlinesTheCentreUnitInRed)
{
    Form1->Range->setText(QStringLiteral("1000"));  // no lateral weight above: the centre cell only
    Form1->ShowLat->click();
    // Unit (24, 24): pixels (24 − 12)·16 = 192 … 207 both ways, its border red.
    for (const QPoint p : {QPoint(192, 192), QPoint(207, 192), QPoint(192, 207), QPoint(207, 207), QPoint(200, 192)})
        EXPECT_EQ(Form1->Map->Pixel(p.x(), p.y()), Colour::Red) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(191, 200), QPoint(208, 200), QPoint(200, 191), QPoint(200, 208)})
        EXPECT_NE(Form1->Map->Pixel(p.x(), p.y()), Colour::Red) << p.x() << "," << p.y();
}

TEST_F(SmallSheetTest, LogRfTakesTheLastRowAndRefusesTheSheetSize)
{
    Form1->rf1->setText(QStringLiteral("47"));
    Form1->rf2->setText(QStringLiteral("47"));
    Form1->Button1->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_NE(ReadFile("rf-l.log"), "<missing>");
    std::filesystem::remove("rf-l.log");
    Form1->rf1->setText(QStringLiteral("48"));
    Form1->Button1->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("0 to 47"), std::string::npos) << messages[0];
    EXPECT_EQ(ReadFile("rf-l.log"), "<missing>");
}

// The spot's centre and the grid's step range over this sheet; the sheets' pictures keep about
// the default width: 16 retina cells of 6·24 div 16 = 9 pixels, 48 units of 3·72 div 48 = 4.
TEST_F(SmallSheetTest, PanelsFollowTheSheet)
{
    EXPECT_EQ(Form1->ActivityView->Row->maximum(), 15);
    EXPECT_EQ(Form1->ActivityView->Col->value(), 8);
    EXPECT_EQ(Form1->FieldGrid->Every->maximum(), 48);
    Form1->ShowTestPattern(Form1->ActivityView->Pattern());
    EXPECT_EQ(Form1->ActivityView->LeftRetina->Picture().width(), 16 * 9);
    EXPECT_EQ(Form1->ActivityView->Activity->Picture().width(), 48 * 4);
}

// The cell rule, worked out: 384 div side while that is 1 or more, else 1 pixel a cell on a
// picture side pixels wide with the key's 4 + 16 rows below.
TEST(MapCells, CellPixelsAndPictureSizeFollowTheMapSide)
{
    const struct {
        int side, cell;
        QSize picture;
    } cases[] = {
        {36, 10, {384, 384}}, {24, 16, {384, 384}}, {72, 5, {384, 384}},  {100, 3, {384, 384}},
        {384, 1, {384, 384}}, {385, 1, {385, 405}}, {512, 1, {512, 532}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        EXPECT_EQ(MapCellPixels(c.side), c.cell);
        EXPECT_EQ(MapPictureSize(c.side), c.picture);
        EXPECT_EQ(MapPictureSize(c.side).width() / c.side, c.cell);
    }
    // The last unit of a 512-unit map, margin 0, is the last pixel column of its picture.
    EXPECT_EQ(UnitAtMapPixel({511, 511}, 0, 512, 512), QPoint(511, 511));
    EXPECT_EQ(UnitAtMapPixel({512, 0}, 0, 512, 512), std::nullopt);
}

// A 400-unit map (margin 0) on a 400 × 420 picture in the 384-pixel map area.
TEST(MapCells, ALargeMapFitsTheAreaAndZoomsUntilEveryUnitHasItsPixels)
{
    ImageControl map(nullptr, 0, 0, 384, 384);
    map.SetPictureSize(MapPictureSize(400));
    ASSERT_EQ(map.Picture().size(), QSize(400, 420));
    EXPECT_DOUBLE_EQ(map.Zoom(), 384.0 / 420);  // the whole picture shows
    EXPECT_EQ(map.PictureAt({383.5, 383.5}), QPoint(419, 419));
    // Picture columns 0 … 199 black show as control columns 0 … about 200·384/420 = 183.
    map.GetCanvas().SetBrushColour(Colour::Black);
    map.GetCanvas().SetPenColour(Colour::Black);
    map.GetCanvas().Rectangle(0, 0, 200, 420);
    const QImage shown = map.grab().toImage();
    EXPECT_EQ(shown.pixel(175, 300), Colour::Black);
    EXPECT_EQ(shown.pixel(192, 300), Colour::White);
    // Ctrl+wheel doubles the zoom about the mouse: the picture point under it stays.
    const QPointF mouse(100, 50);
    const QPoint under = map.PictureAt(mouse);
    QWheelEvent wheel(mouse, map.mapToGlobal(mouse), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&map, &wheel);
    EXPECT_DOUBLE_EQ(map.Zoom(), 2 * 384.0 / 420);
    EXPECT_EQ(map.PictureAt(mouse), under);
    // Above a zoom of 1 the 384 pixels of a row show consecutive picture columns; scrolled to
    // the far side, the last unit's column 399 is among them.
    map.SetZoom(2, {0, 0});
    map.ScrollBy({10000, 0});
    for (int x = 0; x + 1 < 384; ++x)
        EXPECT_LE(map.PictureAt({x + 1.0, 0}).x() - map.PictureAt({x + 0.0, 0}).x(), 1);
    EXPECT_EQ(map.PictureAt({383.9, 0}).x(), 399);
    const std::optional<QPoint> last = UnitAtMapPixel(map.PictureAt({383.9, 0}), 0, 400, map.Picture().width());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->x(), 399);
}

}  // namespace
