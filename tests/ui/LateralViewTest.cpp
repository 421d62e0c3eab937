// The lateral connection view: yellow outlines over the cells of the centre unit's
// lateral window whose weight exceeds the threshold, and the centre cell in red.
#include <cmath>
#include <set>
#include <utility>

#include "WindowTesting.h"

using namespace korvel;

namespace {
using Positions = std::set<std::pair<int, int>>;
constexpr int Centre = 36;

bool InWindow(int i, int j) { return std::abs(i - Centre) <= 7 && std::abs(j - Centre) <= 7; }

class LateralView : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        SetWeights([](int, int) { return 0.0f; });
        before = PictureOf(Form1->Map);
    }

    // Gives every position (i, j) of the centre's lateral window (core and ring) the weight
    // value(i, j).
    template <typename Value>
    void SetWeights(Value value)
    {
        for (int i = Centre - 7; i <= Centre + 7; ++i)
            for (int j = Centre - 7; j <= Centre + 7; ++j)
                Model->Lateral[Centre][Centre][i][j] = value(i, j);
    }

    void ShowLatWith(const char* text)
    {
        Form1->Range->setText(QString::fromUtf8(text));
        Form1->ShowLat->click();
    }

    // The positions whose cell border is yellow (checked all round) and whose inside is
    // as before; fails on any other change of the picture, besides the red centre cell.
    Positions Outlined()
    {
        Positions outlined;
        const QImage now = PictureOf(Form1->Map);
        for (int i = 18; i < 54; ++i) {
            for (int j = 18; j < 54; ++j) {
                const int left = (i - 18) * 10;
                const int top = (j - 18) * 10;
                const QRgb corner = now.pixel(left, top);
                const bool yellow = corner == Colour::Yellow && before.pixel(left, top) != Colour::Yellow;
                const bool red = i == Centre && j == Centre;
                for (int y = top; y < top + 10; ++y) {
                    for (int x = left; x < left + 10; ++x) {
                        const bool border = x == left || y == top || x == left + 9 || y == top + 9;
                        const QRgb expected = !border ? before.pixel(x, y)
                                              : red   ? Colour::Red
                                              : yellow ? Colour::Yellow
                                                       : before.pixel(x, y);
                        EXPECT_EQ(now.pixel(x, y), expected) << "cell " << i << "," << j << " pixel " << x << "," << y;
                    }
                }
                if (yellow)
                    outlined.insert({i, j});
            }
        }
        return outlined;
    }

    QImage before;
};

TEST_F(LateralView, OutlinesExactlyTheWindowPositionsAboveTheThreshold)
{
    // Weights 0.5 above the threshold, 0.25 equal to it, 0 and -1 below.
    const float values[] = {0.5f, 0.25f, 0.0f, -1.0f};
    SetWeights([&](int i, int j) { return values[(3 * i + j) % 4]; });
    ShowLatWith("0.25");
    Positions expected;
    for (int i = Centre - 7; i <= Centre + 7; ++i)
        for (int j = Centre - 7; j <= Centre + 7; ++j)
            if ((3 * i + j) % 4 == 0 && !(i == Centre && j == Centre))
                expected.insert({i, j});
    EXPECT_EQ(Outlined(), expected);
    EXPECT_TRUE(messages.empty());
}

TEST_F(LateralView, ThresholdBelowAllOutlinesTheWholeWindowAboveAllOnlyTheCentre)
{
    SetWeights([](int i, int j) { return 0.01f * static_cast<float>(i + j - 60); });
    ShowLatWith("5");
    EXPECT_TRUE(Outlined().empty());
    EXPECT_EQ(Form1->Map->Pixel(180, 180), Colour::Red);

    ShowLatWith("-2");
    const Positions all = Outlined();
    EXPECT_EQ(all.size(), 224u) << "every position but the red centre";
    for (const auto& [i, j] : all)
        EXPECT_TRUE(InWindow(i, j));
    // All outlines lie within x and y from 110 to 259.
    for (int y = 0; y < 384; ++y) {
        for (int x = 0; x < 384; ++x) {
            if (x < 110 || x > 259 || y < 110 || y > 259) {
                ASSERT_EQ(Form1->Map->Pixel(x, y), before.pixel(x, y)) << x << "," << y;
            }
        }
    }
}

TEST_F(LateralView, CentreCellEndsRedWhateverItsWeight)
{
    for (const float self : {5.0f, -5.0f}) {
        SCOPED_TRACE(self);
        Model->Lateral[Centre][Centre][Centre][Centre] = self;
        ShowLatWith("0");
        for (int k = 0; k < 10; ++k) {
            EXPECT_EQ(Form1->Map->Pixel(180 + k, 180), Colour::Red);
            EXPECT_EQ(Form1->Map->Pixel(180 + k, 189), Colour::Red);
            EXPECT_EQ(Form1->Map->Pixel(180, 180 + k), Colour::Red);
            EXPECT_EQ(Form1->Map->Pixel(189, 180 + k), Colour::Red);
        }
        EXPECT_EQ(Form1->Map->Pixel(185, 185), before.pixel(185, 185));
    }
}

TEST_F(LateralView, FloatNearestFiveHundredthsLiesAboveThePointZeroFiveTyped)
{
    Model->Lateral[Centre][Centre][30][30] = 0.05f;
    Model->Lateral[Centre][Centre][30][31] = std::nextafter(0.05f, 0.0f);
    ShowLatWith("0.05");
    EXPECT_EQ(Outlined(), (Positions{{30, 30}}));
}

TEST_F(LateralView, TwoClicksLeaveTheUnionOfTheirOutlines)
{
    SetWeights([](int i, int j) { return i == 30 && j < 36 ? 1.0f : 0.0f; });
    ShowLatWith("0.5");
    SetWeights([](int, int j) { return j == 40 ? 0.8f : 0.0f; });
    ShowLatWith("0.7");
    Positions expected;
    for (int j = 29; j < 36; ++j)
        expected.insert({30, j});
    for (int i = 29; i <= 43; ++i)
        expected.insert({i, 40});
    EXPECT_EQ(Outlined(), expected);
}

TEST_F(LateralView, TextThatIsNotANumberShowsAnErrorAndDrawsNothing)
{
    SetWeights([](int, int) { return 1.0f; });
    ShowLatWith("0,05");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("0,05"), std::string::npos) << messages[0];
    EXPECT_EQ(PictureOf(Form1->Map), before);
}

TEST_F(LateralView, NextMeasurementPaintsOverTheOutlines)
{
    // Even after a failed click, which leaves the canvas with a clear brush.
    SetWeights([](int, int) { return 1.0f; });
    ShowLatWith("0");
    ShowLatWith("x");
    Form1->TestSelectivity(Model->CortexSize);
    // The cells are filled again: no yellow outline is left on a cell of a dark grey.
    for (int i = 29; i <= 43; ++i) {
        for (int j = 29; j <= 43; ++j) {
            const int left = (i - 18) * 10;
            const int top = (j - 18) * 10;
            EXPECT_EQ(Form1->Map->Pixel(left, top), Form1->Map->Pixel(left + 1, top + 1)) << i << "," << j;
            EXPECT_EQ(Form1->Map->Pixel(left + 9, top + 9), Form1->Map->Pixel(left + 1, top + 1)) << i << "," << j;
        }
    }
}
}  // namespace
