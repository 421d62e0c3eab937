#include "ui/ApplicationSetup.h"

#include <clocale>

#include "ui/EventPump.h"
#include "ui/Korvelsim.h"
#include "ui/TerminationSignals.h"
#include "model/MessagePump.h"
#include "model/Parallel.h"

namespace korvel {

void SetUpApplication()
{
    std::setlocale(LC_NUMERIC, "C");
    InstallMessagePump(PumpPendingEventsThrottled);
    SetComputeThreads(DefaultComputeThreads());
    HandleTerminationSignals([] {
        if (Form1)
            Form1->close();
    });
}

}  // namespace korvel
