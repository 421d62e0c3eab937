// The activity panel's commands: a test pattern settled without learning.
#include <numbers>

#include "ui/Korvelsim.h"

using namespace korvel;

void TForm1::ShowTestPattern(const TestPattern& pattern)
{
    if (!Model)
        return;
    if (Computing() || closeRequested_) {
        Notify(QStringLiteral("A test pattern waits: stop the computation first"));
        return;
    }
    Computation computation(*this);
    const PatternResponse sheets = run_.SettlePattern(pattern);
    const double degrees = pattern.angle * 180 / std::numbers::pi;
    const QString what =
        pattern.kind == TestPattern::Kind::Spot
            ? QStringLiteral("spot at (%1, %2), %3°").arg(pattern.row).arg(pattern.col).arg(degrees, 0, 'f', 1)
            : QStringLiteral("grating of period %1, %2°, phase %3°")
                  .arg(pattern.period)
                  .arg(degrees, 0, 'f', 1)
                  .arg(pattern.phase * 180 / 3.141592653589793, 0, 'f', 1);
    ActivityView->ShowSheets(sheets, QStringLiteral("Test pattern: %1, settled without learning at step %2")
                                         .arg(what)
                                         .arg(Model->StepCount));
    ActivityView->show();
}

void TForm1::ToggleActivity(QObject*) { ActivityView->Toggle(); }
