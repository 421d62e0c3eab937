// The activity panel's commands: a test pattern (a spot, a grating or a patch of a picture)
// settled without learning.
#include <numbers>

#include "ui/Korvelsim.h"

using namespace korvel;

namespace {
// The pattern in a few words: where it lies and how it is turned.
QString PatternTitle(const TestPattern& pattern)
{
    const double degrees = pattern.angle * 180 / std::numbers::pi;
    switch (pattern.kind) {
    case TestPattern::Kind::Spot:
        return QStringLiteral("spot at (%1, %2), %3°").arg(pattern.row).arg(pattern.col).arg(degrees, 0, 'f', 1);
    case TestPattern::Kind::Grating:
        return QStringLiteral("grating of period %1, %2°, phase %3°")
            .arg(pattern.period)
            .arg(degrees, 0, 'f', 1)
            .arg(pattern.phase * 180 / std::numbers::pi, 0, 'f', 1);
    case TestPattern::Kind::Picture:
        break;
    }
    return QStringLiteral("patch of %1 at row %2, column %3")
        .arg(QString::fromStdString(pattern.picture ? pattern.picture->name : std::string()))
        .arg(pattern.row)
        .arg(pattern.col);
}
}  // namespace

void TForm1::ShowTestPattern(const TestPattern& pattern)
{
    if (!Model)
        return;
    if (Computing() || closeRequested_) {
        Notify(QStringLiteral("A test pattern waits: stop the computation first"));
        return;
    }
    // A pattern that cannot be shown (no picture, a patch outside it) changes nothing.
    if (const std::string fault = TestPatternFault(*Model, pattern); !fault.empty()) {
        Notify(QStringLiteral("The test pattern was not shown: %1").arg(QString::fromStdString(fault)));
        return;
    }
    Computation computation(*this);
    const PatternResponse sheets = run_.SettlePattern(pattern);
    ActivityView->ShowSheets(sheets,
                             QStringLiteral("Test pattern: %1, settled without learning at step %2")
                                 .arg(PatternTitle(pattern))
                                 .arg(Model->StepCount),
                             Model->RightEye);
    ActivityView->show();
}

void TForm1::ToggleActivity(QObject*) { ActivityView->Toggle(); }
