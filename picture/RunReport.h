// The report page of a training run: one self-contained HTML file (UTF-8, every picture
// embedded as a data URI) with the closing measurements, the plots against the iteration,
// the time-lapse video beside it (where there is one), the pictures and the run's parameters.
#pragma once

#include <QByteArray>
#include <string>
#include <vector>

namespace korvel {

// A table of text cells; the first column is set as row headings.
struct ReportTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

// One picture: its file name in the directory, a heading, what it shows, and its PNG bytes.
struct ReportPicture {
    std::string file;
    std::string title;
    std::string description;
    QByteArray png;
};

struct ReportPage {
    std::string title;    // the page's title and heading
    std::string summary;  // one line under the heading
    ReportTable closing;  // the closing measurements
    std::string closingNote;  // said under them when a map is biased or collapsed; may be empty
    QByteArray plots;     // PNG of the plots against the iteration; empty when there are none
    std::string plotsNote;  // said in their place when there are none, or under them
    std::string video;      // the time-lapse's file name beside the page; empty when there is none
    std::string videoNote;  // said under it, or in its place; without either the page has no time-lapse
    std::vector<ReportPicture> pictures;
    std::string picturesNote;  // said under the pictures when some are left out, and why; may be empty
    ReportTable parameters;
};

// The page as HTML. All text is escaped; the PNGs appear as data:image/png;base64 URIs.
std::string ReportHtml(const ReportPage& page);

// `text` with &, <, > and " written as character references.
std::string EscapeHtml(const std::string& text);

}  // namespace korvel
