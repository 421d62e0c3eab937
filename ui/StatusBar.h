// A status bar of text panels side by side, each of a fixed width, along the bottom
// edge of its parent.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <vector>

namespace korvel {

class StatusBar : public QWidget {
public:
    // `panels` panels of `panelWidth` pixels each, all empty, in a bar `height` pixels high.
    StatusBar(QWidget* parent, int panels, int panelWidth, int height);
    // One panel for each width in `widths`, left to right, all empty.
    StatusBar(QWidget* parent, const std::vector<int>& widths, int height);

    int PanelCount() const { return static_cast<int>(panels_.size()); }
    void SetPanelText(int panel, const QString& text);
    QString PanelText(int panel) const;
    // The text shown when the mouse rests on the panel (a long text may not fit it).
    void SetPanelToolTip(int panel, const QString& text);
    // The panel's label, for its geometry.
    const QLabel* Panel(int panel) const { return panels_.at(panel); }

    // Places the bar along the bottom of its parent, across the parent's whole width.
    void FollowParent();

private:
    std::vector<QLabel*> panels_;
};

}  // namespace korvel
