#include "ui/ApplicationSetup.h"

#include <clocale>
#include <thread>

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
    SetComputeThreads(static_cast<int>(std::thread::hardware_concurrency()));
    HandleTerminationSignals([] {
        if (Form1)
            Form1->close();
    });
}

}  // namespace korvel
