// korvel-train --pictures DIR: the pictures of the trained network, DIR/report.html, and
// the plots against the iteration that the report script draws in a child process; with
// --measure-every, the time-lapse of the grating map.
// Built only with Qt's image module (KORVEL_PICTURES).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/MeasurementStatistics.h"
#include "model/Run.h"
#include "picture/RunReport.h"
#include "tools/TrainerOptions.h"

namespace korvel {

class PictureReport {
public:
    explicit PictureReport(const TrainerOptions& options);

    // Keeps what one measurement found: its grating map for the time-lapse (with
    // --measure-every), and the maps of the last one for the pictures.
    void Record(const MapMeasurement& maps, const MeasurementStatistics& statistics);

    // Writes every picture, then the plots of `measurements` (the run's, in order) and the
    // report, for the network of `run`; `origin` names the run ("seed N" or the snapshot).
    // Returns an empty string, or why a picture or the report could not be written. Plots
    // that cannot be drawn only leave a note in the report and a warning on stderr.
    std::string Write(const Run& run, const std::string& origin, const std::vector<MeasurementStatistics>& measurements);

private:
    const TrainerOptions& options_;
    const std::string dir_;
    MapMeasurement closing_;  // the last measurement
    bool recorded_ = false;
    // Each measurement's grating map and its step, with --measure-every.
    struct Frame {
        int step;
        GratingMap map;
    };
    std::vector<Frame> frames_;

    // Writes the frames and makes the video; fills the report's time-lapse section.
    std::string WriteTimeLapse(const std::function<std::string(int step)>& caption, ReportPage& page) const;
};

}  // namespace korvel
