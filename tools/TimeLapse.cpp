#include "tools/TimeLapse.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "tools/HelperProgram.h"

// The encoder is Debian's ffmpeg at a fixed path. A test-only build of the trainer names a
// path where there is none, to show the run without it; nothing at run time chooses it.
#ifndef KORVEL_FFMPEG
#define KORVEL_FFMPEG "/usr/bin/ffmpeg"
#endif

namespace korvel {

namespace {

constexpr const char* Encoder = KORVEL_FFMPEG;
constexpr const char* FramePattern = "frames/grating-map-%04d.png";  // ffmpeg's numbered image sequence

// `path` as a file name to ffmpeg: through its file protocol, so that a directory named
// "http:…" stays a directory.
std::string EncoderFile(const std::string& path) { return "file:" + path; }

// `path` with every % doubled, as a part of an image sequence pattern.
std::string PatternPart(const std::string& path)
{
    std::string escaped;
    for (char ch : path)
        escaped += ch == '%' ? "%%" : std::string(1, ch);
    return escaped;
}

}  // namespace

std::string TimeLapseFrame(int index)
{
    char name[64];
    std::snprintf(name, sizeof name, FramePattern, index);
    return name;
}

std::string MakeTimeLapse(const std::string& dir, int count)
{
    if (access(Encoder, X_OK) != 0)
        return std::string(Encoder) + " is missing (Debian package ffmpeg)";
    const std::string video = dir + TimeLapseVideo;
    const std::string temporary = video + "." + std::to_string(getpid()) + ".part";
    // H.264 in yuv420p plays in every browser; the pictures' sides are even, as it needs.
    const HelperOutcome outcome = RunHelper({Encoder, "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                             "-framerate", std::to_string(TimeLapseFramesPerSecond),
                                             "-start_number", "0", "-i", EncoderFile(PatternPart(dir) + FramePattern),
                                             "-frames:v", std::to_string(count), "-c:v", "libx264", "-pix_fmt",
                                             "yuv420p", "-crf", "18", "-movflags", "+faststart", "-f", "mp4",
                                             EncoderFile(temporary)});
    std::error_code error;
    if (outcome.failure.empty() && outcome.exited && outcome.status == 0) {
        std::filesystem::rename(temporary, video, error);
        if (!error)
            return "";
    }
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    if (!outcome.failure.empty())
        return outcome.failure;
    if (error)
        return "cannot write " + video + ": " + error.message();
    return std::string(Encoder) + " failed (" + HowItEnded(outcome) + ")";
}

}  // namespace korvel
