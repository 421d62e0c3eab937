/*
 * Paints rectangles, lines and images into a QImage held by reference. Shapes go pixel by pixel
 * through Plot, which drops those outside the picture, while Draw leaves the copying to QPainter.
 * Each painting call ends by running the callback once, even when no pixel was touched.
 */
#include "picture/Canvas.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace korvel {

Canvas::Canvas(QImage& picture, std::function<void()> changed)
    : picture_(picture), changed_(std::move(changed))
{
}

void Canvas::Plot(int x, int y, QRgb colour)
{
    if (x >= 0 && y >= 0 && x < picture_.width() && y < picture_.height())
        picture_.setPixel(x, y, colour);
}

void Canvas::Changed() const
{
    if (changed_)
        changed_();
}

void Canvas::Rectangle(int x1, int y1, int x2, int y2)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    // Clips only the loop range; the border test keeps the unclipped corners, so a rectangle cut
    // off by the picture gets no false border at its edge.
    const int left = std::max(x1, 0);
    const int top = std::max(y1, 0);
    const int right = std::min(x2, picture_.width());
    const int bottom = std::min(y2, picture_.height());
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const bool border = x == x1 || x == x2 - 1 || y == y1 || y == y2 - 1;
            if (border)
                Plot(x, y, penColour_);
            else if (brushStyle_ == BrushStyle::Solid)
                Plot(x, y, brushColour_);
        }
    }
    Changed();
}

void Canvas::MoveTo(int x, int y) { pen_ = QPoint(x, y); }

void Canvas::LineTo(int x, int y)
{
    const int dx = x - pen_.x();
    const int dy = y - pen_.y();
    const bool alongX = std::abs(dx) >= std::abs(dy);
    const long long n = std::max(std::abs(dx), std::abs(dy));
    const long long m = std::min(std::abs(dx), std::abs(dy));
    const int stepX = dx < 0 ? -1 : 1;
    const int stepY = dy < 0 ? -1 : 1;
    for (long long i = 0; i < n; ++i) {
        // With n = 4 and m = 2 the minor steps are 0, 0, 1, 1. For n = 0 the loop never runs, so
        // nothing divides by zero.
        const long long minor = (2 * i * m + n - 1) / (2 * n);
        const long long major = i;
        const long long offsetX = alongX ? major : minor;
        const long long offsetY = alongX ? minor : major;
        Plot(pen_.x() + static_cast<int>(offsetX) * stepX, pen_.y() + static_cast<int>(offsetY) * stepY,
             penColour_);
    }
    pen_ = QPoint(x, y);
    Changed();
}

void Canvas::Draw(int x, int y, const QImage& source)
{
    QPainter painter(&picture_);
    // Replaces pixels, alpha included, instead of blending.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(x, y, source);
    // Ends painting first, so the callback finds no painter active on the picture.
    painter.end();
    Changed();
}

}  // namespace korvel
