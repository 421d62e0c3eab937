// A small picture with its caption: the value under the mouse is reported as it moves, and
// its context menu saves the picture as a PNG file. The one mechanism of every picture of
// the inspector and the receptive-field grid.
#pragma once

#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>

namespace korvel {

class PictureView : public QWidget {
public:
    // What to say of picture pixel p (empty: nothing there).
    using ValueAt = std::function<QString(QPoint p)>;

    PictureView(const QString& caption, QWidget* parent);

    // Shows `picture` at its own size; `valueAt` describes its pixels.
    void SetPicture(const QImage& picture, ValueAt valueAt);
    const QImage& Picture() const { return picture_; }
    // The text for picture pixel p, as hovering there shows it.
    QString ValueText(QPoint p) const;
    // Called with the hover text whenever the mouse moves over the picture.
    void SetValueHandler(std::function<void(const QString&)> shown) { shown_ = std::move(shown); }
    // Writes the picture to a PNG file the user chooses; a failure is reported.
    void SavePng();

    QString Caption() const { return caption_->text(); }
    void SetCaption(const QString& caption) { caption_->setText(caption); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* caption_;
    QLabel* image_;
    QImage picture_;
    ValueAt valueAt_;
    std::function<void(const QString&)> shown_;
};

}  // namespace korvel
