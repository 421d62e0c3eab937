/*
 * Shows a bitmap through a view held as a zoom and the bitmap point at the control's top-left
 * corner; painting, mouse positions and coordinate conversions all derive from these two. Drawing
 * goes into the bitmap through the canvas, which is handed a callback that requests a repaint.
 * Zooming and scrolling change the view, clamp it to the bitmap, request a repaint and then call
 * the view handler.
 */
#include "ui/ImageControl.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace korvel {

ImageControl::ImageControl(QWidget* parent, int left, int top, int width, int height)
    : QWidget(parent),
      picture_(width, height, QImage::Format_RGB32),
      canvas_(picture_, [this] { update(); })
{
    picture_.fill(Colour::White);
    setGeometry(left, top, width, height);
    // Qt then no longer clears the background first, so paintEvent has to cover the exposed area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void ImageControl::SetPictureSize(QSize size)
{
    size = size.expandedTo(this->size());
    if (size == picture_.size())
        return;
    picture_ = QImage(size, QImage::Format_RGB32);
    picture_.fill(Colour::White);
    // FitZoom divides by the size of picture_, so this must follow the replacement of the bitmap.
    zoom_ = FitZoom();
    origin_ = QPointF();
    update();
    if (viewChanged_)
        viewChanged_();
}

double ImageControl::FitZoom() const
{
    // A 384-pixel control over a 768-pixel bitmap gives 0.5; the 1.0 keeps a smaller bitmap from
    // being enlarged.
    return std::min({1.0, static_cast<double>(width()) / picture_.width(),
                     static_cast<double>(height()) / picture_.height()});
}

void ImageControl::SetZoom(double zoom, QPointF anchor)
{
    zoom = std::clamp(zoom, FitZoom(), MaxZoom);
    // The bitmap point under the anchor, taken before zoom_ changes. From origin 0 at zoom 0.5,
    // anchor 100 holds point 200; at zoom 1 the origin becomes 200 - 100 = 100.
    const QPointF held = origin_ + anchor / zoom_;
    zoom_ = zoom;
    origin_ = held - anchor / zoom_;
    ClampOrigin();
    update();
    if (viewChanged_)
        viewChanged_();
}

void ImageControl::ScrollBy(QPointF delta)
{
    origin_ += delta / zoom_;
    ClampOrigin();
    update();
    if (viewChanged_)
        viewChanged_();
}

void ImageControl::ClampOrigin()
{
    const double spanX = width() / zoom_, spanY = height() / zoom_;
    // Where the view spans more than the bitmap, the inner max makes the upper limit 0, so the
    // range stays valid and the origin is pinned to 0.
    origin_.setX(std::clamp(origin_.x(), 0.0, std::max(0.0, picture_.width() - spanX)));
    origin_.setY(std::clamp(origin_.y(), 0.0, std::max(0.0, picture_.height() - spanY)));
}

QPoint ImageControl::PictureAt(QPointF point) const
{
    const QPointF at = origin_ + point / zoom_;
    // Floor rather than truncation: -0.3 becomes -1, outside the bitmap, and not pixel 0.
    return {static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y()))};
}

QPointF ImageControl::PointOf(QPoint pixel) const { return (QPointF(pixel) + QPointF(0.5, 0.5) - origin_) * zoom_; }

QTransform ImageControl::ViewTransform() const
{
    // The translation acts on a point before the scale, giving (point - origin_) * zoom_.
    return QTransform::fromScale(zoom_, zoom_).translate(-origin_.x(), -origin_.y());
}

void ImageControl::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (zoom_ == 1 && origin_.isNull()) {
        painter.drawImage(event->rect(), picture_, event->rect());
        return;
    }
    painter.fillRect(event->rect(), Qt::white);
    // Scaled down, neighbouring cells blend; zoomed in, every bitmap pixel is a sharp square.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom_ < 1);
    painter.setTransform(ViewTransform());
    painter.drawImage(0, 0, picture_);
}

void ImageControl::SetHoverHandler(std::function<void(QPoint pixel)> hovered)
{
    hovered_ = std::move(hovered);
    setMouseTracking(static_cast<bool>(hovered_));
}

void ImageControl::SetLeaveHandler(std::function<void()> left) { left_ = std::move(left); }

void ImageControl::mouseMoveEvent(QMouseEvent* event)
{
    if (hovered_)
        hovered_(PictureAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void ImageControl::mousePressEvent(QMouseEvent* event)
{
    if (clicked_ && event->button() == Qt::LeftButton)
        clicked_(PictureAt(event->position()));
    QWidget::mousePressEvent(event);
}

void ImageControl::leaveEvent(QEvent* event)
{
    if (left_)
        left_();
    QWidget::leaveEvent(event);
}

void ImageControl::wheelEvent(QWheelEvent* event)
{
    // Only a bitmap larger than the control zooms or scrolls.
    if (FitZoom() >= 1) {
        QWidget::wheelEvent(event);
        return;
    }
    // Qt reports 120 units for one ordinary wheel notch, so 240 becomes 2 steps.
    const QPoint steps = event->angleDelta() / 120;
    if (event->modifiers() & Qt::ControlModifier) {
        if (steps.y() != 0)
            SetZoom(zoom_ * std::pow(2.0, steps.y()), event->position());
    } else if (event->modifiers() & Qt::ShiftModifier) {
        ScrollBy(QPointF(-steps.y() * 0.25 * width(), 0));
    } else {
        // The minus turns a wheel-up step into a move towards the top; one notch on a 384-pixel
        // control scrolls 96 control pixels.
        ScrollBy(QPointF(-steps.x() * 0.25 * width(), -steps.y() * 0.25 * height()));
    }
    event->accept();
}

}  // namespace korvel
