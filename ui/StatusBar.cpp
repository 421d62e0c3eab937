#include "ui/StatusBar.h"

namespace korvel {

StatusBar::StatusBar(QWidget* parent, int panels, int panelWidth, int height) : QWidget(parent)
{
    resize(parent->width(), height);
    for (int i = 0; i < panels; ++i) {
        auto* label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setGeometry(i * panelWidth, 0, panelWidth, height);
        label->setTextFormat(Qt::PlainText);
        panels_.push_back(label);
    }
    setFocusPolicy(Qt::NoFocus);
    FollowParent();
}

void StatusBar::SetPanelText(int panel, const QString& text) { panels_.at(panel)->setText(text); }

QString StatusBar::PanelText(int panel) const { return panels_.at(panel)->text(); }

void StatusBar::FollowParent()
{
    const QWidget* parent = parentWidget();
    setGeometry(0, parent->height() - height(), parent->width(), height());
}

}  // namespace korvel
