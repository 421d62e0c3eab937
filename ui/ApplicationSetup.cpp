#include "ui/ApplicationSetup.h"

#include <QtGlobal>
#include <clocale>
#include <cstdio>

#include "ui/EventPump.h"
#include "ui/Korvelsim.h"
#include "ui/TerminationSignals.h"
#include "model/MessagePump.h"
#include "model/Parallel.h"

namespace korvel {

namespace {
QtMessageHandler toolkitHandler = nullptr;

// The headless platform cannot pass the window's size limits on and says so each time the
// window sets them: a note without meaning there, so it is left out of stderr.
void DropSizeHintNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (toolkitHandler)
        toolkitHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}
}  // namespace

void SetUpApplication()
{
    static bool notesDropped = false;
    if (!notesDropped) {
        notesDropped = true;
        toolkitHandler = qInstallMessageHandler(DropSizeHintNotes);
    }
    std::setlocale(LC_NUMERIC, "C");
    InstallMessagePump(PumpPendingEventsThrottled);
    SetComputeThreads(DefaultComputeThreads());
    HandleTerminationSignals([] {
        if (Form1)
            Form1->close();
    });
}

}  // namespace korvel
