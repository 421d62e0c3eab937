// An image control: a widget showing a bitmap, drawn on through its canvas. The bitmap
// keeps what was drawn until it is drawn over.
//
// The bitmap is the control's size unless set larger: it is then shown scaled down to fit
// the control, and can be zoomed (Ctrl+wheel) and, zoomed in, scrolled (the wheel, Shift+wheel
// across). The handlers always get bitmap pixels.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QTransform>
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

    // A white bitmap of `size` (at least the control's size) in place of the current one,
    // shown whole (zoomed to fit). Nothing changes when the bitmap has that size already.
    void SetPictureSize(QSize size);
    // Control pixels per bitmap pixel: 1 while the bitmap fits the control.
    double Zoom() const { return zoom_; }
    // The smallest zoom, at which the whole bitmap shows: 1 when it fits.
    double FitZoom() const;
    // The largest zoom.
    static constexpr double MaxZoom = 16;
    // Zooms to `zoom` (held within FitZoom … MaxZoom) keeping the bitmap point under the
    // control point `anchor` where it is (as far as the bitmap still covers the control).
    void SetZoom(double zoom, QPointF anchor);
    // Moves the view by `delta` control pixels (within the bitmap).
    void ScrollBy(QPointF delta);
    // The bitmap pixel shown at control point `point`.
    QPoint PictureAt(QPointF point) const;
    // The control point where the centre of bitmap pixel `pixel` shows.
    QPointF PointOf(QPoint pixel) const;
    // Bitmap to control coordinates: the identity while the bitmap fits.
    QTransform ViewTransform() const;

    // Called with the pixel under the mouse whenever it moves over the control (the
    // control then tracks the mouse without a button held).
    void SetHoverHandler(std::function<void(QPoint pixel)> hovered);
    // Called when the mouse leaves the control.
    void SetLeaveHandler(std::function<void()> left);
    // Called with the pixel clicked with the left button.
    void SetClickHandler(std::function<void(QPoint pixel)> clicked) { clicked_ = std::move(clicked); }
    // Called after every change of zoom or scroll.
    void SetViewHandler(std::function<void()> changed) { viewChanged_ = std::move(changed); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Holds origin_ so that the shown part lies inside the bitmap.
    void ClampOrigin();

    QImage picture_;
    Canvas canvas_;
    double zoom_ = 1;
    QPointF origin_;  // the bitmap point at the control's top-left corner
    std::function<void(QPoint)> hovered_;
    std::function<void()> left_;
    std::function<void(QPoint)> clicked_;
    std::function<void()> viewChanged_;
};

}  // namespace korvel
