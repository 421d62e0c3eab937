/*
 * Lays out fixed-width labels from left to right and keeps the bar at the bottom of its parent.
 * The parent must not be null, as its size is read during construction.
 */
#include "ui/StatusBar.h"

namespace korvel {

StatusBar::StatusBar(QWidget* parent, int panels, int panelWidth, int height)
    : StatusBar(parent, std::vector<int>(static_cast<std::size_t>(panels), panelWidth), height)
{
}

StatusBar::StatusBar(QWidget* parent, const std::vector<int>& widths, int height) : QWidget(parent)
{
    resize(parent->width(), height);
    int left = 0;
    for (const int width : widths) {
        auto* label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setGeometry(left, 0, width, height);
        label->setTextFormat(Qt::PlainText);
        panels_.push_back(label);
        // Widths of 100 and 50 put the panels at 0 and 100.
        left += width;
    }
    setFocusPolicy(Qt::NoFocus);
    FollowParent();
}

// Here and below, at() throws std::out_of_range for a panel that does not exist.
void StatusBar::SetPanelToolTip(int panel, const QString& text) { panels_.at(panel)->setToolTip(text); }

void StatusBar::SetPanelText(int panel, const QString& text) { panels_.at(panel)->setText(text); }

QString StatusBar::PanelText(int panel) const { return panels_.at(panel)->text(); }

// Call it again when the parent is resized. The bar keeps its own height: 20 pixels in a parent
// 400 high puts its top at 380.
void StatusBar::FollowParent()
{
    const QWidget* parent = parentWidget();
    setGeometry(0, parent->height() - height(), parent->width(), height());
}

}  // namespace korvel
