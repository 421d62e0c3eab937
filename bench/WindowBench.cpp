// The window's training loop against headless training, and how soon a click on Stop
// ends it: `make bench` runs this after the kernel benchmarks.
//
// Each repetition starts training with the Start button, as the user does, and clicks
// Stop from another thread after a while (a mouse press and release posted to the
// button, as the window system delivers them). Reported per repetition:
// - window ms/iteration: the time from Start until the Start handler returns, over the
//   steps the window trained;
// - headless ms/iteration: as many steps of PresentRandomInput + Iterate of a run object
//   on the same number of threads, with a run log and no window, from the same state;
// - Stop answered after: from the click to the return of the Start handler, which
//   after the loop also measures and draws the map; the map is kept to 2 × 2 units so
//   that the figure is essentially the loop's answer to Stop.
// Each figure is taken with the window as it starts (argument 0) and with the activity
// panel open (argument 1), which copies and paints the sheets during training.
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "ui/ApplicationSetup.h"
#include "ui/Korvelsim.h"
#include "model/MessagePump.h"
#include "model/Parallel.h"
#include "model/Run.h"

using namespace korvel;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto TrainingTime = std::chrono::milliseconds(1500);
constexpr int SmallMapMargin = 35;  // a 2 × 2 map

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Posts a left click on `button`, from any thread.
void PostClick(QPushButton* button)
{
    const QPointF centre(button->width() / 2.0, button->height() / 2.0);
    const QPointF global = button->mapToGlobal(centre);
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
}

// The state a headless run starts from (a run's factory takes no arguments).
const KORVEL* headlessStart = nullptr;
std::unique_ptr<KORVEL> CopyOfHeadlessStart(const korvel::Parameters&) { return std::make_unique<KORVEL>(*headlessStart); }

// `steps` training iterations without the window, through a run object on a copy of
// `start` as the window trains (on the run's packed weights), logging to a file.
double HeadlessMillisecondsPerIteration(const KORVEL& start, int steps)
{
    headlessStart = &start;
    Run run;
    run.StartNew(CopyOfHeadlessStart);
    FILE* log = std::fopen("headless-log", "w");
    run.Fields()->LogStream = log;
    const MessagePumpHook pump = InstalledMessagePump();
    InstallMessagePump(nullptr);
    const Clock::time_point begin = Clock::now();
    for (int step = 0; step < steps; ++step) {
        run.PresentRandomInput();
        run.Iterate();
    }
    const double elapsed = Milliseconds(Clock::now() - begin);
    InstallMessagePump(pump);
    run.Fields()->LogStream = nullptr;
    if (log)
        std::fclose(log);
    return elapsed / steps;
}

void WindowTraining(benchmark::State& state)
{
    const bool activityOpen = state.range(0) == 1;
    Form1->ActivityView->setVisible(activityOpen);
    for (auto _ : state) {
        MapMargin = SmallMapMargin;
        const std::unique_ptr<KORVEL> start = std::make_unique<KORVEL>(*Model);
        const std::uint32_t random = RandomState();
        const int firstStep = Model->StepCount;

        Clock::time_point clicked;
        std::thread stopper([&] {
            std::this_thread::sleep_for(TrainingTime);
            clicked = Clock::now();
            PostClick(Form1->Stop);
        });
        const Clock::time_point begin = Clock::now();
        Form1->Start->click();  // trains until the click on Stop, then draws the map
        const Clock::time_point returned = Clock::now();
        stopper.join();

        const int steps = std::max(Model->StepCount - firstStep, 1);
        const double window = Milliseconds(returned - begin) / steps;
        SetRandomState(random);
        const double headless = HeadlessMillisecondsPerIteration(*start, steps);
        const double answer = Milliseconds(returned - clicked);
        state.SetIterationTime(answer / 1000.0);
        state.counters["steps"] = steps;
        state.counters["window_ms"] = window;
        state.counters["headless_ms"] = headless;
        state.counters["window_per_headless"] = window / headless;
        state.counters["stop_answered_ms"] = answer;
    }
    Form1->ActivityView->hide();
}

BENCHMARK(WindowTraining)
    ->ArgName("activity")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The console report, then the median and the worst repetition of each figure (the
// machine may be busy with other work, which makes single repetitions slower).
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            Figures& figures = figures_[run.run_name.args];
            figures.ratios.push_back(run.counters.at("window_per_headless"));
            figures.answers.push_back(run.counters.at("stop_answered_ms"));
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [args, figures] : figures_) {
            std::printf("\nWindow training loop on %d threads, %s (%zu repetitions)    median    worst\n",
                        ComputeThreads(), args == "activity:1" ? "activity panel open" : "as it starts",
                        figures.ratios.size());
            std::printf("  window / headless time per iteration             %7.3f  %7.3f\n", Median(figures.ratios),
                        Worst(figures.ratios));
            std::printf("  Stop answered after (ms)                         %7.1f  %7.1f\n", Median(figures.answers),
                        Worst(figures.answers));
        }
    }

private:
    static double Median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    static double Worst(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }
    struct Figures {
        std::vector<double> ratios;
        std::vector<double> answers;
    };
    std::map<std::string, Figures> figures_;  // by the benchmark's arguments
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    SetUpApplication();

    const std::filesystem::path home = std::filesystem::current_path();
    // A scratch working directory under $TMPDIR (or /tmp when it is unset or empty).
    const char* root = std::getenv("TMPDIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/korvel-window-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror(("korvel-window-bench: " + pattern).c_str());
        return 1;
    }
    std::filesystem::current_path(pattern);
    new TForm1;  // constructs the network and opens the run log, as the program does
    Form1->show();

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    delete Form1;
    std::filesystem::current_path(home);
    std::filesystem::remove_all(pattern);
    benchmark::Shutdown();
    return 0;
}
