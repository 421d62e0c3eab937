/*
 * Gathers what each map measurement of a training run found and, at the end, turns it into PNG
 * pictures, tables and one HTML page. Record comes first, once per measurement; Write then paints
 * the last measurement, saves each picture, puts the same bytes into a ReportPage and writes that
 * page as its final step. In runs that measure at intervals, two child programs add to the page:
 * the report script draws plots from a JSON file, and ffmpeg joins the recorded grating maps into
 * a video. A failed child program leaves a note and a warning, while a file that cannot be saved
 * ends Write with an error text.
 */
#include "tools/PictureReport.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include <QString>

#include "model/Constants.h"
#include "model/GratingMap.h"
#include "model/MapAnalysis.h"
#include "model/MapBalance.h"
#include "model/Parallel.h"
#include "model/Parameters.h"
#include "model/Version.h"
#include "picture/MapPicture.h"
#include "picture/RunPictures.h"
#include "picture/RunReport.h"
#include "tools/HelperProgram.h"
#include "tools/TimeLapse.h"
#include "tools/TrainerResults.h"

namespace korvel {

namespace {

// Where the plots of the report come from: the report script beside the executable (the
// build copies it there), else in the installed data directory (KORVEL_DATA_DIR, from
// CMake), run by this Python.
constexpr const char* ReportPython = "/usr/bin/python3";
constexpr const char* ReportScriptName = "korvel-report.py";
constexpr int ScriptFoundNoMatplotlib = 3;  // korvel-report.py's status without matplotlib

// The script's path; the one beside the executable when neither is there, for the message.
std::string ReportScriptPath()
{
    // The link names the running binary itself, so the result does not depend on the working
    // directory or on how the program was started. The error_code overload reports a failure
    // without throwing; `beside` is then empty.
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string beside = error ? std::string() : (executable.parent_path() / ReportScriptName).string();
#ifdef KORVEL_DATA_DIR
    const std::string installed = std::string(KORVEL_DATA_DIR) + "/" + ReportScriptName;
    // The installed copy is taken when it is readable and the one beside the executable is not, so
    // a build tree keeps using its own script even on a machine with an installed one.
    if ((beside.empty() || access(beside.c_str(), R_OK) != 0) && access(installed.c_str(), R_OK) == 0)
        return installed;
#endif
    return beside;
}

// Why a report has no ocular-dominance pictures.
constexpr const char* DarkRightEyeNote =
    "The ocular-dominance map and histogram are left out: this network's right eye has never seen an input "
    "(RightEye dark, or no step trained with it yet), so its weights are still the initial ones and ocular "
    "dominance would say nothing about the network.";

// A number for a caption or table, with a decimal point whatever the locale.
std::string Shown(double value, int digits = 4) { return QString::number(value, 'g', digits).toStdString(); }

// Runs the report script as a helper program. Returns why there are no plots, or "".
std::string DrawPlots(const std::string& data, const std::string& plots)
{
    const std::string script = ReportScriptPath();
    // Both files are checked before the launch so that the reader learns which one is missing, not
    // just that a child failed. The interpreter has to be executable; the script has to be
    // readable only, since Python opens it as a file.
    if (access(ReportPython, X_OK) != 0)
        return std::string(ReportPython) + " is missing (Debian package python3)";
    if (script.empty() || access(script.c_str(), R_OK) != 0)
        return "the report script " + (script.empty() ? std::string(ReportScriptName) : script) + " is missing";
    // The script gets the JSON file to read and then the picture file to write, in that order.
    const HelperOutcome outcome = RunHelper({ReportPython, script, data, plots});
    // A non-empty `failure` settles the matter before the exit status is looked at, and the status
    // counts only together with `exited`. Whatever is neither success nor the matplotlib status
    // reaches the general message at the end.
    if (!outcome.failure.empty())
        return outcome.failure;
    if (outcome.exited && outcome.status == 0)
        return "";
    if (outcome.exited && outcome.status == ScriptFoundNoMatplotlib)
        return "matplotlib is missing (Debian package python3-matplotlib)";
    return std::string(ReportScriptName) + " failed (" + HowItEnded(outcome) + ")";
}

// Each row has three cells to match the header. The two selectivity rows show a dash for the spot
// map, because only the grating measurement supplies those numbers.
ReportTable ClosingTable(const MapMeasurement& closing)
{
    const MapMetrics& spot = closing.spot;
    const MapScale& scale = closing.spotScale;
    const GratingMapAnalysis& g = closing.gratings.analysis;
    return {{"", "spot map", "grating map"},
            {{"smoothness (degrees)", Shown(spot.smoothnessDeg), Shown(g.smoothnessDeg)},
             {"pinwheels", std::to_string(spot.pinwheels), std::to_string(g.pinwheels)},
             {"hypercolumn size \u039b (units)", Shown(scale.hypercolumnSize), Shown(g.hypercolumnSize)},
             {"pinwheel density \u03c1", Shown(scale.pinwheelDensity), Shown(g.pinwheelDensity)},
             {"mean selectivity", "\u2014", Shown(g.meanSelectivity)},
             {"unresponsive units", std::to_string(spot.unresponsive), std::to_string(g.unresponsive)},
             {"orientation bias |\u27e8e^{2i\u03b8}\u27e9|", Shown(closing.spotOrientationBias),
              Shown(closing.gratingOrientationBias)},
             {"weak units (selectivity under a tenth of the largest)", "\u2014", Shown(closing.gratingWeakFraction)}}};
}

// Why a map's statistics should not be trusted, or empty: a biased or collapsed map is
// smooth because its units agree, not because it is a good map.
std::string BalanceNote(const MapMeasurement& closing)
{
    // Each limit is tested on its own, so a map can be both biased and collapsed and the note can
    // hold up to three findings. A value exactly at its limit is not flagged.
    std::vector<std::string> flags;
    if (closing.spotOrientationBias > BiasedAbove)
        flags.push_back("the spot map is biased (orientation bias " + Shown(closing.spotOrientationBias) + ")");
    if (closing.gratingOrientationBias > BiasedAbove)
        flags.push_back("the grating map is biased (orientation bias " + Shown(closing.gratingOrientationBias) + ")");
    if (closing.gratingWeakFraction > CollapsedAbove)
        flags.push_back("the grating map is collapsed (weak fraction " + Shown(closing.gratingWeakFraction) + ")");
    if (flags.empty())
        return "";
    // Joins the findings with semicolons. The early return above guarantees at least one, so
    // note[0] below exists.
    std::string note;
    for (const std::string& flag : flags)
        note += (note.empty() ? "" : "; ") + flag;
    // Each finding starts in lower case, as it may stand in the middle of the sentence; only the
    // first becomes "The". The cast to unsigned char is needed because toupper is undefined for
    // negative char values other than EOF.
    note[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
    return note + ". A map is biased when its orientation bias is over " + Shown(BiasedAbove) +
           " and collapsed when more than " + Shown(CollapsedAbove) +
           " of its units are weak. Such a map scores well on smoothness because its units agree, "
           "not because it has formed: read its smoothness, \u039b and \u03c1 with care.";
}

ReportTable ParameterTable(const TrainerOptions& options, const KORVEL& net, int margin, const std::string& origin)
{
    // The rows draw on two sources: `options` holds what the command line asked for, `net` and the
    // parameters taken from it hold what the network really has. So "steps" is the requested
    // number of iterations, while "closing step" is the network's own counter.
    const Parameters p = ParametersOf(net);
    std::string periods;
    for (int period : GratingPeriods)
        periods += (periods.empty() ? "" : ", ") + std::to_string(period);
    // The map side is the cortex side less a margin on both edges: a cortex of 72 with a margin of
    // 6 leaves a map of 60.
    ReportTable table{{"parameter", "value"},
            {{"run", origin},
             {"steps", std::to_string(options.steps)},
             {"closing step", std::to_string(net.StepCount)},
             {"threads", std::to_string(ComputeThreads())},
             {"map measured every", options.measureEvery ? std::to_string(options.measureEvery) + " iterations"
                                                         : "before and after training only"},
             {"cortex, retina (cells a side)", std::to_string(net.CortexSize) + ", " + std::to_string(net.RetinaSize)},
             {"map margin, map side (units)", std::to_string(margin) + ", " +
                                                  std::to_string(net.CortexSize - 2 * margin)},
             {"SigmaLong, SigmaShort (retina cells)", ParameterText(p, "SigmaLong") + ", " + ParameterText(p, "SigmaShort")},
             {"GammaExc, GammaInh", ParameterText(p, "GammaExc") + ", " + ParameterText(p, "GammaInh")},
             {"AffRadius (retina cells)", std::to_string(net.AffRadius)},
             {"ExcRadius, InhRadius (cortex cells)",
              std::to_string(net.ExcRadius) + ", " + std::to_string(net.InhRadius)},
             {"SettlePasses", std::to_string(net.SettlePasses)},
             {"RightEye", RightEyeWord(net.RightEye)},
             {"grating periods (retina cells)", periods},
             {"test angles", std::to_string(TestAngleCount) + " (k\u00b7180\u00b0/24)"}}};
    // Runs on the default inputs keep the table they always had.
    if (p.input != DefaultParameters.input)
        table.rows.push_back({"input", DescribeInputs(p)});
    return table;
}

}  // namespace

// The options are kept by reference and must outlive the report. The directory is copied with its
// closing slash, so file names are appended to dir_ directly and a later change of
// options.pictures would not reach it.
PictureReport::PictureReport(const TrainerOptions& options) : options_(options), dir_(options.pictures + "/") {}

void PictureReport::Record(const MapMeasurement& maps, const MeasurementStatistics&)
{
    // Only the step and the grating map are kept per measurement, which limits what a long run
    // holds in memory. The frames stay in the order of the calls, and that becomes the order of
    // the video.
    if (options_.measureEvery)
        frames_.push_back({maps.step, maps.gratings.map});
    // Overwritten by each call, so after training it holds the last measurement, the one the
    // pictures show.
    closing_ = maps;
    recorded_ = true;
}

std::string PictureReport::WriteTimeLapse(const std::function<std::string(int step)>& caption,
                                          ReportPage& page) const
{
    // An existing directory is no error here. A directory that cannot be made is left for the
    // first file save below to report.
    std::error_code ignored;
    std::filesystem::create_directories(dir_ + "frames", ignored);
    // At least 1: Write gets here only after a Record call and with measureEvery set, and then
    // Record has stored a frame. The calls of front() and back() below rely on this.
    const int count = static_cast<int>(frames_.size());
    for (int i = 0; i < count; ++i) {
        // Each frame is painted as grating-map.png is, its step in its caption.
        const QImage picture =
            PaintGratingMapPicture(frames_[i].map, caption(frames_[i].step), options_.selectivityScale);
        QByteArray png;
        std::string error;
        // Files are numbered by their index and not by their step, because ffmpeg reads the
        // sequence from 0 upwards without gaps.
        const std::string path = dir_ + TimeLapseFrame(i);
        if (!EncodePng(path, picture, png, error) || !SaveFileBytes(path, png, error))
            return error;
    }
    // For 12 frames this reads "frames/grating-map-0000.png to frames/grating-map-0011.png"; for a
    // single frame it is just that one name.
    const std::string frames = TimeLapseFrame(0) + (count > 1 ? " to " + TimeLapseFrame(count - 1) : "");
    // The count also limits how many frames ffmpeg takes, so higher-numbered files left in the
    // directory by a longer run do not enter the video.
    const std::string missing = MakeTimeLapse(dir_, count);
    if (missing.empty()) {
        page.video = TimeLapseVideo;
        page.videoNote = std::string(TimeLapseVideo) + ": the grating map at each of the " + std::to_string(count) +
                         " measurements, from step " + std::to_string(frames_.front().step) + " to step " +
                         std::to_string(frames_.back().step) + ", " + std::to_string(count) +
                         (count == 1 ? " frame" : " frames") + " at " + std::to_string(TimeLapseFramesPerSecond) +
                         " frames per second (made by ffmpeg from " + frames + ").";
    } else {
        // A missing video does not fail the report: the frames are already on disk, the note says
        // where, and the empty return value lets Write go on to the page.
        page.videoNote = "The video is missing: " + missing + ". The frames are " + frames + ".";
        std::fprintf(stderr, "korvel-train: warning: %sreport.html has no video: %s\n", dir_.c_str(),
                     missing.c_str());
    }
    return {};
}

// "  ·  NAME VALUE, ..." of the parameters that differ from the defaults; empty where none do.
static std::string ChangedParameters(const Parameters& parameters)
{
    std::string changed;
    for (const std::string& name : ParameterNames()) {
        // Values are compared in their printed form, so two that ParameterText writes alike count
        // as unchanged.
        const std::string value = ParameterText(parameters, name);
        if (value == ParameterText(DefaultParameters, name))
            continue;
        // As the parameter file writes it: words and folders quoted.
        const bool number = !std::holds_alternative<std::string>(ParameterValueOf(parameters, name));
        changed += (changed.empty() ? "" : ", ") + name + " " + (number ? value : "\"" + value + "\"");
    }
    return changed.empty() ? "" : "  \u00b7  " + changed;
}

// The order matters: the pictures and tables fill the page first, then the JSON data, plots and
// video, and report.html is written last. A return with an error on the way leaves the files saved
// so far but writes no page.
std::string PictureReport::Write(const Run& run, const std::string& origin,
                                 const std::vector<MeasurementStatistics>& measurements)
{
    // Without a measurement there is nothing to paint, and the empty string tells the caller that
    // nothing went wrong. Past this point measurements.front() is valid.
    if (!recorded_ || measurements.empty())
        return {};
    std::error_code ignored;
    std::filesystem::create_directories(options_.pictures, ignored);
    // Has to stand before the first Paint call and lives until Write returns, so it also covers
    // the frames painted in WriteTimeLapse. Qt needs a GUI application object to draw text.
    const OffscreenGui gui;
    const KORVEL& net = run.Weights();
    const int margin = run.MapMargin();
    // Only the step varies between captions; the parameters are those the run has now, also for
    // frames of earlier steps. The lambda refers to locals of Write and must not be kept beyond
    // it.
    const auto captionAt = [&](int step) {
        return origin + "  \u00b7  step " + std::to_string(step) + ChangedParameters(run.CurrentParameters());
    };
    const std::string caption = captionAt(net.StepCount);
    const MapMetrics& spot = closing_.spot;
    const GratingMeasurement& grating = closing_.gratings;
    const GratingMapAnalysis& gratings = grating.analysis;
    // Two parallel lists in the order of the units, the form in which PowerSpectrum takes them.
    // Unresponsive units keep their place and are marked in the second list, so an index still
    // gives a unit's position in the map.
    std::vector<double> preferences;
    std::vector<bool> responsive;
    for (const GratingResponse& unit : grating.map.units) {
        preferences.push_back(unit.preference);
        responsive.push_back(unit.responsive);
    }
    // Used for the sampling, the painting and the description, which must agree. The description
    // appends "th" to it, so a value such as 2 or 3 would need other wording.
    constexpr int every = 6;
    struct Picture {
        const char* file;
        const char* title;
        std::string description;
        QImage picture;
    };
    // The order here is the order in the page. All pictures are painted before the first is saved.
    std::vector<Picture> pictures = {
        {"spot-map.png", "Spot map",
         "the spot map as the window paints it: each unit's best test spot angle as a grey (how far it lies "
         "from 0\u00b0) and a line at that angle",
         PaintSpotMapPicture(closing_.spotAngles, margin, caption)},
        {"grating-map.png", "Grating map",
         "each unit's preferred grating orientation as hue, its selectivity over the map's largest as "
         "brightness: dark units are unselective",
         PaintGratingMapPicture(grating.map, caption, options_.selectivityScale)},
        {"spot-map-colour.png", "Spot map in colour",
         "the spot map in the grating map's hues at full brightness, to set beside it",
         PaintSpotHuePicture(closing_.spotAngles, margin, caption)},
        {"selectivity.png", "Grating selectivity",
         "each unit's grating selectivity |V| / \u03a3 R_k over the map's largest, as grey",
         PaintSelectivityPicture(grating.map, caption, options_.selectivityScale)},
        {"receptive-fields.png", "Receptive fields",
         std::string(net.RightEye == RightEyeInput::Off ? "the ON less the OFF afferent weights"
                                                        : "the left afferent weights") +
             " of every " + std::to_string(every) + "th unit, all tiles on one colour scale symmetric about 0",
         PaintReceptiveFieldGrid(SampledReceptiveFields(net, margin, every), margin, every, net.AffRadius, caption,
                                 ReceptiveFieldsName(net))},
        {"power-spectrum.png", "Power spectrum",
         "power of exp(2i\u00b7preference) of the grating map over the wavevectors; the circle is the "
         "power-weighted mean |k|, which gives the hypercolumn size \u039b",
         PaintPowerSpectrumPicture(PowerSpectrum(preferences, responsive, grating.map.side), grating.map.side,
                                   gratings.hypercolumnSize, caption)},
        {"spot-histogram.png", "Spot histogram", "units per test angle of the spot map",
         PaintHistogramPicture(spot.histogram, "Spot map: units per test angle",
                               std::to_string(spot.unresponsive) + " unresponsive, counted at 0\u00b0", caption)},
        {"wiring.png", "Lateral wiring",
         "the positive lateral weight mass between map units and their sources by the difference of the two "
         "units' grating preferences, 10\u00b0 bins, for the excitatory core and the inhibitory ring; the dashed "
         "line is what wiring blind to orientation gives; bars above it near 0\u00b0 mean like links like",
         PaintWiringPicture(closing_.wiring, caption)},
        {"grating-histogram.png", "Grating histogram", "responsive units per 7.5\u00b0 bin of grating preference",
         PaintHistogramPicture(gratings.histogram, "Grating map: units per preference bin",
                               std::to_string(gratings.unresponsive) + " unresponsive, left out", caption)},
    };
    ReportPage page;
    // Ocular dominance of a right eye that has never seen only echoes the initial weights.
    if (closing_.rightEyeHasSeen) {
        pictures.push_back(
            {"ocular-dominance.png", "Ocular dominance",
             "each unit's (R \u2212 L) / (R + L), L and R its largest afferent input over the test spots shown to "
             "the left and to the right eye alone: blue the left eye, red the right, white both alike",
             PaintOcularDominancePicture(closing_.ocularDominance, margin, caption)});
        pictures.push_back(
            {"ocular-dominance-histogram.png", "Ocular dominance histogram", "units per bin of 0.1 of ocular dominance",
             PaintOcularDominanceHistogramPicture(OcularDominanceHistogram(closing_.ocularDominance),
                                                  "mean " + Shown(closing_.ocular.mean) + ", sd " +
                                                      Shown(closing_.ocular.sd),
                                                  caption)});
    } else {
        page.picturesNote = DarkRightEyeNote;
    }
    // The page receives the very bytes that were saved, along with the bare file name, so a
    // picture in the report and its file cannot differ.
    for (const auto& p : pictures) {
        QByteArray png;
        std::string error;
        const std::string path = dir_ + p.file;
        if (!EncodePng(path, p.picture, png, error) || !SaveFileBytes(path, png, error))
            return error;
        page.pictures.push_back({p.file, p.title, p.description, png});
    }

    page.title = "korvel-train: " + origin + ", step " + std::to_string(net.StepCount);
    // The iterations are counted from the first measurement, not from 0: a network loaded at step
    // 5000 and trained to 6000 gives "1000 iterations to step 6000". This needs the measurements
    // in the order they were taken.
    page.summary = std::to_string(net.StepCount - measurements.front().step) + " iterations to step " +
                   std::to_string(net.StepCount) + ", " + std::to_string(measurements.size()) +
                   (measurements.size() == 1 ? " map measurement" : " map measurements") + "; korvel " +
                   korvel::Version;
    page.closing = ClosingTable(closing_);
    page.closingNote = BalanceNote(closing_);
    page.parameters = ParameterTable(options_, net, margin, origin);

    // With --measure-every, the measurements go to DIR/report-data.json and the report
    // script draws DIR/plots.png from them; without it there is nothing to plot.
    if (!options_.measureEvery) {
        page.plotsNote = "No plots: they need --measure-every N (this run measured the map before and after "
                         "training only).";
    } else {
        // The data file is written first, as the script reads it, and it stays when the plots
        // fail, so the note can point to it.
        const std::string data = dir_ + "report-data.json", plots = dir_ + "plots.png";
        if (std::string error = WriteTextFile(data, ReportDataText(origin, measurements)); !error.empty())
            return error;
        const std::string missing = DrawPlots(data, plots);
        if (missing.empty()) {
            // A successful exit of the script is not taken as proof of a picture. A file that
            // cannot be opened yields no bytes, and the test for empty plots below then treats it
            // as missing.
            std::ifstream file(plots, std::ios::binary);
            // The extra parentheses around the first iterator keep the line from being read as a
            // function declaration.
            const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            page.plots = QByteArray::fromStdString(bytes);
            page.plotsNote = "Drawn by " + std::string(ReportScriptName) + " (matplotlib) from report-data.json.";
        }
        if (!missing.empty() || page.plots.isEmpty()) {
            const std::string why = missing.empty() ? "cannot read " + plots : missing;
            page.plots.clear();
            page.plotsNote = "The plots are missing: " + why + ". The numbers are in report-data.json.";
            std::fprintf(stderr, "korvel-train: warning: %sreport.html has no plots: %s\n", dir_.c_str(), why.c_str());
        }
        // Called only in this branch, since frames are recorded only with --measure-every. An
        // error from it means that a frame could not be saved, not that ffmpeg failed.
        if (std::string error = WriteTimeLapse(captionAt, page); !error.empty())
            return error;
    }
    std::string error;
    if (!SaveFileBytes(dir_ + "report.html", QByteArray::fromStdString(ReportHtml(page)), error))
        return error;
    return {};
}

}  // namespace korvel
