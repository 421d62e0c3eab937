// The colour views of the current map: a layer over the map control that hides its grey
// picture without changing it, with Show Lat's outlines drawn over whatever view shows.
#pragma once

#include <QImage>
#include <QWidget>

#include "picture/Canvas.h"
#include "ui/ImageControl.h"

namespace korvel {

// What the right-hand map shows.
enum class MapView { Grey, SpotColour, GratingColour, Selectivity, OcularDominance };

class MapViewLayer : public QWidget {
public:
    // A hidden layer covering `map`, shown as the map shows its bitmap (zoomed and scrolled
    // with it); the map keeps every mouse event.
    explicit MapViewLayer(ImageControl* map);

    // Follows the map's bitmap size: the outlines are cleared when it changed.
    void FollowPictureSize();

    // Shows `view` (the map's bitmap size) over the map, under the outlines.
    void ShowView(const QImage& view);
    // Hides the layer: the grey map shows again.
    void HideView();
    bool Showing() const { return showing_; }

    // The outlines drawn over every view: transparent where nothing is drawn.
    Canvas& Outlines() { return outlineCanvas_; }
    // Removes every outline.
    void ClearOutlines();
    // What the layer shows: the view with the outlines over it.
    QImage Shown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ImageControl* map_;
    QImage view_;
    QImage outlines_;
    Canvas outlineCanvas_;
    bool showing_ = false;
};

}  // namespace korvel
