// Ctrl+S and Ctrl+O: the network saved to a snapshot file and loaded from one.
#include "ui/FileChooser.h"
#include "ui/Korvelsim.h"
#include "picture/MapPicture.h"
#include "ui/MessageDisplay.h"
#include "model/Snapshot.h"

using namespace korvel;

namespace {
FileRequest SnapshotRequest(FileUse use)
{
    return {use, use == FileUse::Save ? "Save network" : "Load network", "Networks (*.korvel)", "korvel"};
}
}  // namespace

void TForm1::SaveSnapshot(QObject*)
{
    if (Computing() || closeRequested_ || !Model)
        return;
    Computation computation(*this);
    const std::string path = ChooseFile(SnapshotRequest(FileUse::Save));
    if (path.empty() || closeRequested_)
        return;
    std::string error;
    if (!run_.Save(path, error))
        ShowMessage("The network was not saved: " + error + ".");
}

void TForm1::LoadSnapshot(QObject*)
{
    if (Computing() || closeRequested_)
        return;
    Computation computation(*this);
    const std::string path = ChooseFile(SnapshotRequest(FileUse::Open));
    if (path.empty() || closeRequested_)
        return;
    Snapshot snapshot;
    std::string error;
    if (!ReadSnapshotFile(path, snapshot, error)) {
        ShowMessage("The network was not loaded: " + error + ". Nothing was changed.");
        return;
    }
    // The pictures the snapshot's network was trained on may be gone; the current network
    // then stays.
    if (const std::string fault = CheckInputs(SnapshotParameters(snapshot), SnapshotParameters(snapshot).RetinaSize); !fault.empty()) {
        ShowMessage("The network was not loaded: " + fault + ". Nothing was changed.");
        return;
    }
    controller_.ReplaceNetwork(&snapshot, NewNetworkHook);
    snapshot = {};  // its bytes are not needed any more
    if (closeRequested_)
        return;
    StartRunLog();
    FirstMap->GetCanvas().Draw(0, 0, PaintMapPicture(run_.FirstMap(), MapMargin, Model->CortexSize,
                                                     FirstMap->Picture().width(), FirstMap->Picture().height()));
    PumpMessages();
    TestSelectivity(Model->CortexSize);
}
