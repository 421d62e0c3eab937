/*
 * Shows one picture under a wrapping caption and reports what lies beneath the mouse. SetPicture
 * stores the image with the function that describes its pixels; mouse moves over the image label
 * reach eventFilter, which gets the text from ValueText and passes it to the handler. SavePng
 * writes the stored image.
 */
#include "ui/PictureView.h"

#include <QAction>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

#include "picture/MapPicture.h"
#include "ui/FileChooser.h"
#include "ui/HandlerGuard.h"
#include "ui/MessageDisplay.h"

namespace korvel {

PictureView::PictureView(const QString& caption, QWidget* parent)
    : QWidget(parent), caption_(new QLabel(caption, this)), image_(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(2);
    // Long captions wrap within the panel instead of widening it.
    caption_->setWordWrap(true);
    layout->addWidget(caption_);
    layout->addWidget(image_);
    image_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Without tracking, Qt sends move events only while a button is held, so hovering would report
    // nothing.
    image_->setMouseTracking(true);
    image_->installEventFilter(this);
    image_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* save = new QAction(QString::fromUtf8("Save PNG…"), image_);
    connect(save, &QAction::triggered, this, [this] { RunGuarded([this] { SavePng(); }); });
    image_->addAction(save);
}

void PictureView::SetPicture(const QImage& picture, ValueAt valueAt)
{
    picture_ = picture;
    valueAt_ = std::move(valueAt);
    image_->setPixmap(QPixmap::fromImage(picture_));
    // At the picture's exact size, a mouse position in the label is also the picture pixel that
    // eventFilter passes to ValueText.
    image_->setFixedSize(picture_.size());
}

QString PictureView::ValueText(QPoint p) const
{
    if (!valueAt_ || !picture_.rect().contains(p))
        return {};
    return valueAt_(p);
}

bool PictureView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == image_ && event->type() == QEvent::MouseMove && shown_)
        shown_(ValueText(static_cast<QMouseEvent*>(event)->position().toPoint()));
    // The move is only observed: the base class returns false, so the label still handles the
    // event itself.
    return QWidget::eventFilter(watched, event);
}

void PictureView::SavePng()
{
    // Copied before the dialog opens, so a later SetPicture cannot change what is saved.
    const QImage shown = picture_.copy();
    const std::string path = ChooseFile({FileUse::Save, "Save PNG", "PNG pictures (*.png)", "png"});
    if (path.empty())
        return;
    std::string error;
    if (!SaveMapPicture(path, shown, error))
        ShowMessage("The picture was not saved: " + error + ".");
}

}  // namespace korvel
