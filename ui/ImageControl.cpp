#include "ui/ImageControl.h"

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

}  // namespace korvel
