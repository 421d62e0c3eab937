// The time-lapse of a run measured with --measure-every and pictured with --pictures: the
// grating map of every measurement as one numbered frame, DIR/frames/grating-map-NNNN.png,
// and the frames made into the video DIR/grating-maps.mp4 by ffmpeg.
#pragma once

#include <string>

namespace korvel {

constexpr const char* TimeLapseVideo = "grating-maps.mp4";  // beside report.html
constexpr int TimeLapseFramesPerSecond = 6;  // a long run's hundreds of measurements in under a minute

// Frame `index` (counted from 0 in the order of the measurements) relative to DIR:
// "frames/grating-map-0007.png".
std::string TimeLapseFrame(int index);

// Makes DIR/grating-maps.mp4 of frames 0 to count − 1 in DIR (`dir` ends with "/"), under
// a temporary name renamed into place when complete. Returns why there is no video, or "".
std::string MakeTimeLapse(const std::string& dir, int count);

}  // namespace korvel
