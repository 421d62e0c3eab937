// An image control: a widget showing a bitmap of its own size, drawn on through its
// canvas. The bitmap keeps what was drawn until it is drawn over.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>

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

    // Called with the pixel under the mouse whenever it moves over the control (the
    // control then tracks the mouse without a button held).
    void SetHoverHandler(std::function<void(QPoint pixel)> hovered);
    // Called when the mouse leaves the control.
    void SetLeaveHandler(std::function<void()> left);
    // Called with the pixel clicked with the left button.
    void SetClickHandler(std::function<void(QPoint pixel)> clicked) { clicked_ = std::move(clicked); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage picture_;
    Canvas canvas_;
    std::function<void(QPoint)> hovered_;
    std::function<void()> left_;
    std::function<void(QPoint)> clicked_;
};

}  // namespace korvel
