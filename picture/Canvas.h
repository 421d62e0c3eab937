// Drawing on a bitmap with exact pixel rules, for the pictures of the window.
//
// A rectangle from (x1, y1) to (x2, y2) covers the pixels x1 <= x < x2, y1 <= y < y2:
// its border pixels take the pen colour, the inside the brush colour (left as it was
// with a clear brush). A line from the pen position to (x, y) paints n = max(|dx|, |dy|)
// pixels, i = 0 … n − 1, and not the end point: pixel i lies i steps from the start along
// the major axis (x when |dx| >= |dy|) and floor((2·i·m + n − 1) / (2·n)) steps along the
// minor axis, m = min(|dx|, |dy|), each step toward the end point, so a tie goes to the
// start point's side. Pixels outside the bitmap are left out.
#pragma once

#include <QImage>
#include <QPoint>
#include <functional>

namespace korvel {

namespace Colour {
constexpr QRgb White = 0xffffffffu;
constexpr QRgb Black = 0xff000000u;
constexpr QRgb Yellow = 0xffffff00u;
constexpr QRgb Red = 0xffff0000u;
// Grey level g, 0 … 255: (g, g, g).
constexpr QRgb Grey(int g) { return qRgb(g & 0xff, g & 0xff, g & 0xff); }
}  // namespace Colour

class Canvas {
public:
    enum class BrushStyle { Solid, Clear };

    // Draws on `picture`, which must outlive the canvas; `changed` is called after every
    // drawing operation.
    explicit Canvas(QImage& picture, std::function<void()> changed = {});

    void SetBrushColour(QRgb colour) { brushColour_ = colour; }
    void SetBrushStyle(BrushStyle style) { brushStyle_ = style; }
    void SetPenColour(QRgb colour) { penColour_ = colour; }
    QRgb BrushColour() const { return brushColour_; }
    BrushStyle Brush() const { return brushStyle_; }
    QRgb PenColour() const { return penColour_; }

    // Outlines with the pen and fills with the brush the pixels from (x1, y1) up to,
    // not including, (x2, y2); corners may be given in any order.
    void Rectangle(int x1, int y1, int x2, int y2);
    // Sets the pen position.
    void MoveTo(int x, int y);
    // Paints the line from the pen position to (x, y), end point excluded, and moves the
    // pen there.
    void LineTo(int x, int y);
    QPoint PenPosition() const { return pen_; }
    // Copies `source` with its top-left corner at (x, y).
    void Draw(int x, int y, const QImage& source);

private:
    void Plot(int x, int y, QRgb colour);
    void Changed() const;

    QImage& picture_;
    std::function<void()> changed_;
    QRgb brushColour_ = Colour::White;
    BrushStyle brushStyle_ = BrushStyle::Solid;
    QRgb penColour_ = Colour::Black;
    QPoint pen_;
};

}  // namespace korvel
