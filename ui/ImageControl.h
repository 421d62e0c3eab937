// An image control: a widget showing a bitmap of its own size, drawn on through its
// canvas. The bitmap keeps what was drawn until it is drawn over.
#pragma once

#include <QImage>
#include <QWidget>

#include "picture/Canvas.h"

namespace korvel {

class ImageControl : public QWidget {
public:
    // A control at (left, top) of `parent`'s client area with a white bitmap of
    // width × height pixels.
    ImageControl(QWidget* parent, int left, int top, int width, int height);

    Canvas& GetCanvas() { return canvas_; }
    const QImage& Picture() const { return picture_; }
    // The colour of pixel (x, y) of the bitmap.
    QRgb Pixel(int x, int y) const { return picture_.pixel(x, y); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    Canvas canvas_;
};

}  // namespace korvel
