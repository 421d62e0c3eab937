#include "ui/ImageControl.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace korvel {

ImageControl::ImageControl(QWidget* parent, int left, int top, int width, int height)
    : QWidget(parent),
      picture_(width, height, QImage::Format_RGB32),
      canvas_(picture_, [this] { update(); })
{
    picture_.fill(Colour::White);
    setGeometry(left, top, width, height);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void ImageControl::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect(), picture_, event->rect());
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
        hovered_(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void ImageControl::mousePressEvent(QMouseEvent* event)
{
    if (clicked_ && event->button() == Qt::LeftButton)
        clicked_(event->position().toPoint());
    QWidget::mousePressEvent(event);
}

void ImageControl::leaveEvent(QEvent* event)
{
    if (left_)
        left_();
    QWidget::leaveEvent(event);
}

}  // namespace korvel
