// The receptive-field export: a unit's afferent weights written to two text files.
#include "ui/Conversions.h"
#include "ui/Korvelsim.h"
#include "ui/MessageDisplay.h"
#include "model/ReceptiveField.h"

using namespace korvel;

void TForm1::Button1Click(QObject*)
{
    if (!Model)
        return;
    const int a = StrToInt(rf1->text());
    const int b = StrToInt(rf2->text());
    // Checked before the export starts, so a unit off the sheet leaves both files alone. With a
    // CortexSize of 60 the message gives the range 0 to 59.
    if (!IsUnitOfSheet(*Model, a, b)) {
        ShowMessage("Unit (" + std::to_string(a) + ", " + std::to_string(b) +
                    ") is not on the sheet: rows and columns run from 0 to " + std::to_string(Model->CortexSize - 1) +
                    ". No file was written.");
        return;
    }
    std::string error;
    // On failure the text in error is shown as it stands, and the success note below is not
    // reached.
    if (!WriteReceptiveField(run_.Weights(), a, b, "rf-l.log", "rf-r.log", error)) {
        ShowMessage(error);
        return;
    }
    Notify(QStringLiteral("Log RF wrote rf-l.log and rf-r.log: unit (%1, %2)").arg(a).arg(b));
}
