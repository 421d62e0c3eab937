// The lateral connection view: the strongest lateral connections of the centre unit,
// outlined over the map.
#include <cstdlib>

#include "ui/Conversions.h"
#include "ui/Korvelsim.h"
#include "picture/MapViews.h"

using namespace korvel;

void TForm1::ShowLatClick(QObject*)
{
    if (!Model)
        return;
    // Nothing pumps events in here, so the text cannot change while the cells are drawn.
    const double threshold = StrToFloat(Range->text());
    DrawLateralOutlines(Map->GetCanvas(), threshold);
    // The same outlines over the colour views.
    DrawLateralOutlines(MapLayer->Outlines(), threshold);
}

void TForm1::DrawLateralOutlines(Canvas& canvas, double threshold) const
{
    // The current weights, also inside a pump during training.
    const KORVEL& net = run_.Weights();
    const int n = net.CortexSize;
    const int reach = net.InhRadius;
    const int c = n / 2;
    const int s = MapCellPixels(n - 2 * MapMargin);
    canvas.SetBrushStyle(Canvas::BrushStyle::Clear);
    canvas.SetPenColour(Colour::Yellow);
    const int first = std::max(0, c - reach);
    const int last = std::min(n - 1, c + reach);
    for (int i = first; i <= last; ++i) {
        for (int j = first; j <= last; ++j) {
            const float w = net.Lateral[c][c][i][j];
            if (static_cast<double>(w) > threshold)
                canvas.Rectangle((i - MapMargin) * s, (j - MapMargin) * s, (i - MapMargin + 1) * s,
                                 (j - MapMargin + 1) * s);
        }
    }
    canvas.SetPenColour(Colour::Red);
    canvas.Rectangle((c - MapMargin) * s, (c - MapMargin) * s, (c - MapMargin + 1) * s, (c - MapMargin + 1) * s);
    canvas.SetBrushStyle(Canvas::BrushStyle::Solid);
}
