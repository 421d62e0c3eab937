// korvel-train --pictures DIR end to end: the pictures, report.html and its plots, the
// time-lapse of --measure-every, and the other outputs left byte for byte as they are
// without the option.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/Processes.h"
#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"

namespace fs = std::filesystem;

namespace {

const char* const Trainer = KORVEL_TRAIN;
const char* const TrainerWithoutFfmpeg = KORVEL_TRAIN_WITHOUT_FFMPEG;  // its ffmpeg is at a path with none
const char* const Ffmpeg = "/usr/bin/ffmpeg";
const char* const Ffprobe = "/usr/bin/ffprobe";

bool FfmpegInstalled() { return access(Ffmpeg, X_OK) == 0 && access(Ffprobe, X_OK) == 0; }

ProgramResult Train(std::vector<std::string> args, const fs::path& dir, const char* program = Trainer,
                    std::vector<std::string> env = {})
{
    args.insert(args.begin(), program);
    return RunProgram({.argv = args, .dir = dir, .env = std::move(env)});
}

// Whether the interpreter that draws the plots can import matplotlib, asked of it here.
bool MatplotlibImportable()
{
    return RunProgram({.argv = {"/usr/bin/python3", "-c", "import matplotlib"}}).status == 0;
}

std::set<std::string> Names(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// Standard base64 with padding, written out here rather than taken from the program.
std::string Base64(const std::string& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 2]);
        text += digits[(group >> 18) & 63];
        text += digits[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? digits[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? digits[group & 63] : '=';
    }
    return text;
}

bool Embeds(const std::string& html, const std::string& png)
{
    return html.find("data:image/png;base64," + Base64(png) + "\"") != std::string::npos;
}

// Width and height from a PNG's IHDR chunk (big-endian at bytes 16 and 20).
std::pair<int, int> PngSize(const std::string& png)
{
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    if (png.size() < 24 || png.compare(0, 8, signature) != 0 || png.compare(12, 4, "IHDR") != 0)
        return {-1, -1};
    auto at = [&](std::size_t i) {
        return (static_cast<unsigned char>(png[i]) << 24) | (static_cast<unsigned char>(png[i + 1]) << 16) |
               (static_cast<unsigned char>(png[i + 2]) << 8) | static_cast<unsigned char>(png[i + 3]);
    };
    return {static_cast<int>(at(16)), static_cast<int>(at(20))};
}

struct PictureCase {
    const char* file;
    int width, height;
    bool ocular = false;  // of ocular dominance: only once the right eye has seen
};
const PictureCase Pictures[] = {
    {"spot-map.png", 560, 480},         {"grating-map.png", 560, 480},     {"spot-map-colour.png", 560, 480},
    {"selectivity.png", 560, 480},      {"receptive-fields.png", 610, 550}, {"power-spectrum.png", 560, 480},
    {"spot-histogram.png", 450, 350},   {"grating-histogram.png", 450, 350}, {"wiring.png", 450, 355},
    {"ocular-dominance.png", 560, 480, true}, {"ocular-dominance-histogram.png", 450, 350, true},
};

// Every named picture is a PNG of its size and embedded in the report, with the plots
// wherever /usr/bin/python3 can import matplotlib, else a note that they are missing (and
// then a warning); report-data.json holds every measurement, its spot smoothness as
// printed on stdout. Both eyes see, so the ocular dominance pictures are there too.
TEST(TrainerPictures, WritesEveryPictureAndAReportThatEmbedsThem)
{
    TemporaryDirectory dir;
    const ProgramResult run = Train({"--seed", "3", "--steps", "4", "--measure-every", "2", "--set", "RightEye=same",
                                     "--pictures", "pics"},
                                    dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string html = ReadText(dir / "pics/report.html");
    std::set<std::string> expected = {"report.html", "report-data.json", "frames"};
    if (FfmpegInstalled())
        expected.insert("grating-maps.mp4");
    for (const PictureCase& picture : Pictures) {
        SCOPED_TRACE(picture.file);
        expected.insert(picture.file);
        const std::string png = ReadText(dir / "pics" / picture.file);
        EXPECT_EQ(PngSize(png), std::make_pair(picture.width, picture.height));
        EXPECT_TRUE(Embeds(html, png));
    }
    if (MatplotlibImportable()) {
        ASSERT_TRUE(fs::exists(dir / "pics/plots.png")) << run.err;
        expected.insert("plots.png");
        const std::string plots = ReadText(dir / "pics/plots.png");
        EXPECT_GT(PngSize(plots).first, 0);
        EXPECT_TRUE(Embeds(html, plots));
        if (FfmpegInstalled()) {
            EXPECT_EQ(run.err, "");
        }
    } else {
        EXPECT_NE(html.find("The plots are missing"), std::string::npos);
        EXPECT_NE(run.err.find("warning: pics/report.html has no plots"), std::string::npos) << run.err;
    }
    EXPECT_EQ(Names(dir / "pics"), expected);
    EXPECT_EQ(html.find("are left out"), std::string::npos);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("<title>korvel-train: seed 3, step 4</title>"), std::string::npos);

    const nlohmann::json data = nlohmann::json::parse(ReadText(dir / "pics/report-data.json"));
    EXPECT_EQ(data["run"], "seed 3");
    const auto& measurements = data["measurements"];
    ASSERT_EQ(measurements.size(), 3u);
    for (std::size_t i = 0; i < measurements.size(); ++i) {
        const auto& m = measurements[i];
        EXPECT_EQ(m["step"], 2 * static_cast<int>(i));
        char printed[64];
        std::snprintf(printed, sizeof printed, "metrics step %d smoothness_deg %.3f ", 2 * static_cast<int>(i),
                      m["spot"]["smoothness_deg"].get<double>());
        EXPECT_NE(run.out.find(printed), std::string::npos) << printed;
        const double selectivity = m["gratings"]["mean_selectivity"].get<double>();
        EXPECT_TRUE(selectivity > 0 && selectivity <= 1) << selectivity;
        for (const char* group : {"excitatory", "inhibitory"}) {
            const double mean = m["wiring"][group]["mean_difference_deg"].get<double>();
            EXPECT_TRUE(mean >= 0 && mean <= 90) << group << " " << mean;
        }
        // The closing map does not differ from itself; the first from it somewhat.
        const double change = m["change_to_closing_deg"].get<double>();
        EXPECT_TRUE(i + 1 < measurements.size() ? change > 0 && change <= 90 : change == 0) << change;
    }
}

// Frame I of the grating map, relative to the pictures' directory.
std::string FrameName(int i)
{
    char name[64];
    std::snprintf(name, sizeof name, "frames/grating-map-%04d.png", i);
    return name;
}

// What ffprobe says of a video's first stream, as "key=value" lines; its frames counted by
// decoding them.
std::string Probe(const fs::path& video)
{
    return RunProgram({.argv = {Ffprobe, "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                "stream=codec_name,width,height,pix_fmt,avg_frame_rate,nb_read_frames", "-of",
                                "default=noprint_wrappers=1", video.string()}})
        .out;
}

// With --measure-every, each measurement's grating map is one frame painted as
// grating-map.png is (the last one is that picture, the first another map), and ffmpeg makes
// them a video that the report shows: H.264 of as many frames, at the rate its caption says.
TEST(TrainerPictures, MeasuringEveryNStepsMakesATimeLapseOfTheGratingMap)
{
    TemporaryDirectory dir;
    const ProgramResult run =
        Train({"--seed", "4", "--steps", "4", "--measure-every", "2", "--pictures", "pics"}, dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Names(dir / "pics/frames"),
              (std::set<std::string>{"grating-map-0000.png", "grating-map-0001.png", "grating-map-0002.png"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(PngSize(ReadText(dir / "pics" / FrameName(i))), std::make_pair(560, 480)) << i;
    const std::string closing = ReadText(dir / "pics/grating-map.png");
    EXPECT_TRUE(ReadText(dir / "pics" / FrameName(2)) == closing);
    EXPECT_FALSE(ReadText(dir / "pics" / FrameName(0)) == closing);
    if (!FfmpegInstalled())
        GTEST_SKIP() << Ffmpeg << " or " << Ffprobe << " is not installed";

    const std::string probed = Probe(dir / "pics/grating-maps.mp4");
    for (const char* line : {"codec_name=h264\n", "width=560\n", "height=480\n", "pix_fmt=yuv420p\n",
                             "avg_frame_rate=6/1\n", "nb_read_frames=3\n"})
        EXPECT_NE(probed.find(line), std::string::npos) << line << probed;
    const std::string html = ReadText(dir / "pics/report.html");
    const std::size_t video = html.find("<h2>Time-lapse</h2>\n<figure><video controls src=\"grating-maps.mp4\">");
    EXPECT_NE(video, std::string::npos);
    EXPECT_LT(video, html.find("<h2>Pictures</h2>"));
    EXPECT_NE(html.find("3 frames at 6 frames per second"), std::string::npos);
    EXPECT_EQ(run.err.find("no video"), std::string::npos) << run.err;
}

// Without ffmpeg (a trainer built to look for it where there is none), or where the video
// cannot take its name, the run still succeeds with every frame: the report and a warning
// say why there is no video, and no half-written one is left.
TEST(TrainerPictures, ATimeLapseWithoutItsVideoSaysWhy)
{
    TemporaryDirectory dir;
    fs::create_directories(dir / "taken/grating-maps.mp4/kept");
    const struct {
        const char* name;
        const char* program;
        const char* said;
        bool needsFfmpeg;
    } cases[] = {
        {"no-ffmpeg", TrainerWithoutFfmpeg,
         "The video is missing: /nonexistent/ffmpeg is missing (Debian package ffmpeg)", false},
        {"taken", Trainer, "The video is missing: cannot write taken/grating-maps.mp4: ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsFfmpeg && !FfmpegInstalled())
            continue;
        const ProgramResult run = Train(
            {"--seed", "2", "--steps", "1", "--measure-every", "1", "--pictures", c.name}, dir.Path(), c.program);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Names(dir / c.name / "frames"),
                  (std::set<std::string>{"grating-map-0000.png", "grating-map-0001.png"}));
        const std::string html = ReadText(dir / c.name / "report.html");
        EXPECT_NE(html.find(std::string("<p class=\"note\">") + c.said), std::string::npos);
        EXPECT_EQ(html.find("<video"), std::string::npos);
        EXPECT_NE(run.err.find("korvel-train: warning: " + std::string(c.name) + "/report.html has no video"),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::is_regular_file(dir / c.name / "grating-maps.mp4"));
        for (const std::string& name : Names(dir / c.name))
            EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    }
}

// With the default dark right eye, ocular dominance only echoes the initial weights: the
// report leaves its two pictures out and says why, and writes every other one.
TEST(TrainerPictures, ADarkRightEyeLeavesTheOcularDominancePicturesOutAndSaysWhy)
{
    TemporaryDirectory dir;
    const ProgramResult run = Train({"--seed", "3", "--steps", "1", "--pictures", "pics"}, dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::set<std::string> expected = {"report.html"};
    for (const PictureCase& picture : Pictures)
        if (!picture.ocular)
            expected.insert(picture.file);
    EXPECT_EQ(Names(dir / "pics"), expected);
    const std::string html = ReadText(dir / "pics/report.html");
    EXPECT_EQ(html.find("ocular-dominance.png"), std::string::npos);
    EXPECT_EQ(html.find("ocular-dominance-histogram.png"), std::string::npos);
    const std::size_t note = html.find(std::string("<p class=\"note\">") + "The ocular-dominance map and histogram "
                                       "are left out: this network's right eye has never seen an input");
    EXPECT_NE(note, std::string::npos);
    EXPECT_GT(note, html.find("<h2>Pictures</h2>"));
    EXPECT_LT(note, html.find("<h2>Parameters</h2>"));
}

// The option adds files and changes none: log, weights, metrics, the closing map and stdout
// are the bytes of the same run without it.
TEST(TrainerPictures, LeaveEveryOtherOutputAsItIs)
{
    TemporaryDirectory dir;
    const std::vector<std::string> common = {"--seed", "5", "--steps", "3", "--measure-every", "2", "--metrics",
                                             "metrics.json", "--dump-weights", "w.bin", "--map", "map.png"};
    std::vector<std::string> withPictures = common;
    withPictures.insert(withPictures.end(), {"--pictures", "pics"});
    fs::create_directories(dir / "plain");
    fs::create_directories(dir / "pictured");
    const ProgramResult plain = Train(common, dir / "plain");
    const ProgramResult pictured = Train(withPictures, dir / "pictured");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(pictured.status, 0) << pictured.err;
    EXPECT_EQ(plain.out, pictured.out);
    for (const char* file : {"log", "metrics.json", "w.bin", "map.png"}) {
        SCOPED_TRACE(file);
        const std::string bytes = ReadText(dir / "plain" / file);
        EXPECT_FALSE(bytes.empty());
        EXPECT_TRUE(bytes == ReadText(dir / "pictured" / file));
    }
}

// Without the report script beside the program (a copy of it elsewhere), without
// matplotlib (a module of that name that cannot be imported comes first on the script's
// path), and without --measure-every, the run still succeeds: the report says why it has
// no plots.
TEST(TrainerPictures, ReportWithoutPlotsSaysWhy)
{
    TemporaryDirectory dir;
    fs::copy_file(Trainer, dir / "korvel-train");
    fs::create_directories(dir / "shadow/matplotlib");
    std::ofstream(dir / "shadow/matplotlib/__init__.py") << "raise ImportError('no matplotlib in this test')\n";
    const struct {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* said;
        bool warned;
    } cases[] = {
        {"no script", (dir / "korvel-train").string(), {"--measure-every", "1"}, {},
         "The plots are missing: the report script", true},
        {"no matplotlib", Trainer, {"--measure-every", "1"}, {"PYTHONPATH=" + (dir / "shadow").string()},
         "The plots are missing: matplotlib is missing (Debian package python3-matplotlib)", true},
        {"no --measure-every", Trainer, {}, {}, "No plots: they need --measure-every N", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--seed", "2", "--steps", "1", "--pictures", c.name};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult run = Train(args, dir.Path(), c.program.c_str(), c.env);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string html = ReadText(dir / c.name / "report.html");
        EXPECT_NE(html.find(c.said), std::string::npos);
        const bool warned = run.err.find("korvel-train: warning: " + std::string(c.name) +
                                         "/report.html has no plots") != std::string::npos;
        EXPECT_EQ(warned, c.warned) << run.err;
        EXPECT_TRUE(fs::exists(dir / c.name / "spot-map.png"));
        EXPECT_FALSE(fs::exists(dir / c.name / "plots.png"));
    }
}

// A picture that cannot be written ends the run with status 1 and a message naming it.
TEST(TrainerPictures, UnwritableDirectoryFailsNamingTheFile)
{
    TemporaryDirectory dir;
    std::ofstream(dir / "blocker") << "a regular file\n";
    const ProgramResult run = Train({"--seed", "1", "--steps", "0", "--pictures", "blocker/pics"}, dir.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("blocker/pics/spot-map.png"), std::string::npos) << run.err;
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"blocker", "log", "params.toml"}));
}

}  // namespace
