// The main window as it appears after start-up: geometry, controls, captions, initial
// texts, focus order, status bar and legend.
#include <QAbstractButton>
#include <QLineEdit>
#include <QMenuBar>
#include <string>
#include <vector>

#include "WindowTesting.h"

using namespace korvel;

namespace {
using WindowLayout = WindowTest;

TEST_F(WindowLayout, WindowHasItsCaptionPositionClientSizeAndWhiteBackground)
{
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("KORVEL model"));
    // The fixture has already created and shown the form, so the tests here use Form1 directly.
    EXPECT_EQ(Form1->pos(), QPoint(35, 39));
    // The block of the controls, with the menu bar above it and nothing docked beside it.
    const int menuHeight = Form1->menuBar()->height();
    // The menu bar's height is measured, not fixed, and the checks below add it to the block's
    // 560. With a height of 0 they would pass without any visible menu bar.
    EXPECT_GT(menuHeight, 0);
    EXPECT_EQ(Form1->Block->geometry(), QRect(0, menuHeight, 829, 560));
    EXPECT_EQ(Form1->size(), QSize(829, 560 + menuHeight));
    EXPECT_EQ(Form1->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(Form1->Block->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(Form1->autoFillBackground());
    EXPECT_TRUE(Form1->Block->autoFillBackground());
    EXPECT_TRUE(Form1->isVisible());
}

// `geometry` is x, y, width and height within the block, not within the window.
struct ControlCase {
    const char* name;
    QWidget* widget;
    QRect geometry;
    const char* text;  // caption or initial text; null for none
};

TEST_F(WindowLayout, EveryControlHasItsPositionSizeAndText)
{
    const std::vector<ControlCase> controls = {
        {"Image1", Form1->Image1, {32, 8, 768, 17}, nullptr},
        {"FirstMap", Form1->FirstMap, {24, 32, 384, 384}, nullptr},
        {"Map", Form1->Map, {424, 32, 384, 384}, nullptr},
        {"Start", Form1->Start, {728, 432, 75, 25}, "Start"},
        {"Stop", Form1->Stop, {728, 464, 75, 25}, "Stop"},
        {"Reset", Form1->Reset, {728, 496, 75, 25}, "Reset"},
        {"Range", Form1->Range, {640, 464, 73, 21}, "0.05"},
        {"ShowLat", Form1->ShowLat, {640, 496, 75, 25}, "Show Lat"},
        {"rf1", Form1->rf1, {304, 432, 75, 21}, "20"},
        {"rf2", Form1->rf2, {304, 456, 75, 21}, "20"},
        {"Button1", Form1->Button1, {304, 488, 75, 25}, "Log RF"},
        {"sb", Form1->sb, {0, 538, 829, 22}, nullptr},
    };
    for (const ControlCase& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* widget = c.widget;
        ASSERT_NE(widget, nullptr);
        // The positions in the table hold only relative to the block, so the parent is checked
        // before the geometry.
        EXPECT_EQ(widget->parentWidget(), Form1->Block);
        EXPECT_EQ(widget->geometry(), c.geometry);
        EXPECT_TRUE(widget->isVisible());
        // The widget's type decides how its text is read. A button or edit row must give a text,
        // since comparing a std::string with a null pointer is undefined; a row for another type
        // must leave it null.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            EXPECT_EQ(button->text().toStdString(), c.text);
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            EXPECT_EQ(edit->text().toStdString(), c.text);
        else
            EXPECT_EQ(c.text, nullptr);
    }
}

TEST_F(WindowLayout, ImagesHoldPicturesOfTheirOwnSize)
{
    // With equal sizes, a pixel of the picture is the same pixel of the control, which tests that
    // read single pixels at control coordinates rely on.
    for (const ImageControl* image : {Form1->Image1, Form1->FirstMap, Form1->Map})
        EXPECT_EQ(image->Picture().size(), image->size());
}

TEST_F(WindowLayout, StatusBarHasTheStepPanelAndThreeTextPanelsAcrossTheBlock)
{
    struct PanelCase {
        QRect geometry;
        QString text;
    };
    // The widths 100, 250, 230 and 249 add up to 829, the width of the block, and each panel
    // starts where the one before it ends.
    const PanelCase panels[] = {
        {{0, 0, 100, 22}, QStringLiteral("#step: 0")},
        {{100, 0, 250, 22}, QString()},
        {{350, 0, 230, 22}, QString()},
        {{580, 0, 249, 22}, QString()},
    };
    // Stops the test if the count differs, because the loop below asks for panels 0 to 3.
    ASSERT_EQ(Form1->sb->PanelCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Form1->sb->Panel(i)->geometry(), panels[i].geometry);
        EXPECT_EQ(Form1->sb->PanelText(i), panels[i].text);
    }
    // QRect::right() is the last column inside the rectangle, here 580 + 249 - 1 = 828, hence the
    // + 1.
    EXPECT_EQ(panels[3].geometry.right() + 1, Form1->sb->width());
}

TEST_F(WindowLayout, TheBlockKeepsItsSizeAndTheStatusBarItsPlaceWhateverSizeIsAsked)
{
    const int menuHeight = Form1->menuBar()->height();
    // The sizes lie on both sides of the smallest allowed: 400 by 300 is too small both ways, 829
    // by 560 lacks the menu bar's height, and 1200 by 900 leaves room to spare.
    for (const QSize asked : {QSize(400, 300), QSize(829, 560), QSize(900, 600), QSize(1200, 900)}) {
        SCOPED_TRACE(asked.width());
        Form1->resize(asked);
        EXPECT_GE(Form1->width(), 829);
        EXPECT_GE(Form1->height(), 560 + menuHeight);
        EXPECT_EQ(Form1->Block->size(), QSize(829, 560));
        EXPECT_EQ(Form1->sb->geometry(), QRect(0, 538, 829, 22));
        // The visible region is in the button's own coordinates, so its full 75 by 25 means that
        // no edge of it is cut off or covered.
        EXPECT_TRUE(Form1->Start->visibleRegion().boundingRect() == QRect(0, 0, 75, 25));
    }
}

TEST_F(WindowLayout, FocusMovesInTheOrderOfTheControls)
{
    // The controls of the block; the docked panels' own controls follow them.
    const std::vector<QWidget*> expected = {Form1->Start,   Form1->Stop,    Form1->Reset, Form1->Range,
                                            Form1->ShowLat, Form1->Button1, Form1->rf1,   Form1->rf2};
    std::vector<QWidget*> order;
    QWidget* widget = Form1->Start;
    // The focus chain is a ring that also holds widgets Tab skips and widgets outside the block,
    // so both are filtered out. The body runs before the test because the walk starts on the
    // widget that ends it; the limit of 20 stops a chain that keeps yielding controls without
    // coming back to Start.
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && Form1->Block->isAncestorOf(widget))
            order.push_back(widget);
        widget = widget->nextInFocusChain();
    } while (widget != Form1->Start && order.size() < 20);
    EXPECT_EQ(order, expected);
}

TEST_F(WindowLayout, FontIsASmallSansSerif)
{
    // pixelSize() is -1 for a font set in points, so this also checks that the size is given in
    // pixels, like the fixed geometry of the controls.
    EXPECT_EQ(Form1->font().pixelSize(), 11);
    EXPECT_EQ(Form1->font().styleHint(), QFont::SansSerif);
}

TEST_F(WindowLayout, LegendColumnXHasGreyXDivThreeOverItsFullHeight)
{
    const ImageControl* legend = Form1->Image1;
    ASSERT_EQ(legend->Picture().size(), QSize(768, 17));
    // Integer division gives each grey three columns: 0 to 2 are grey 0, 765 to 767 grey 255, so
    // 768 columns cover all 256 levels. ASSERT ends the test at the first wrong pixel instead of
    // reporting up to 13056 of them.
    for (int x = 0; x < 768; ++x)
        for (int y = 0; y < 17; ++y)
            ASSERT_EQ(legend->Pixel(x, y), Colour::Grey(x / 3)) << x << "," << y;
}

TEST_F(WindowLayout, StartAndResetAreEnabledWhenIdle)
{
    // Establishes the idle state that the two checks on the buttons depend on.
    EXPECT_FALSE(Form1->Computing());
    EXPECT_TRUE(Form1->Start->isEnabled());
    EXPECT_TRUE(Form1->Reset->isEnabled());
}
}  // namespace
