#include "ui/MapViewLayer.h"

#include <QPainter>

namespace korvel {

MapViewLayer::MapViewLayer(ImageControl* map)
    : QWidget(map),
      map_(map),
      outlines_(map->Picture().size(), QImage::Format_ARGB32),
      outlineCanvas_(outlines_, [this] { update(); })
{
    outlines_.fill(Qt::transparent);
    setGeometry(0, 0, map->width(), map->height());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
}

void MapViewLayer::FollowPictureSize()
{
    if (outlines_.size() == map_->Picture().size())
        return;
    outlines_ = QImage(map_->Picture().size(), QImage::Format_ARGB32);
    ClearOutlines();
}

void MapViewLayer::ShowView(const QImage& view)
{
    view_ = view.convertToFormat(QImage::Format_RGB32);
    showing_ = true;
    show();
    update();
}

void MapViewLayer::HideView()
{
    showing_ = false;
    hide();
}

void MapViewLayer::ClearOutlines()
{
    outlines_.fill(Qt::transparent);
    update();
}

QImage MapViewLayer::Shown() const
{
    QImage shown = view_.copy();
    QPainter painter(&shown);
    painter.drawImage(0, 0, outlines_);
    return shown;
}

void MapViewLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (map_->Zoom() < 1)
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (map_->Zoom() != 1)
        painter.fillRect(rect(), Qt::white);
    painter.setTransform(map_->ViewTransform());
    painter.drawImage(0, 0, view_);
    painter.drawImage(0, 0, outlines_);
}

}  // namespace korvel
