/*
 * Builds the HTML report page of a run as one string, top to bottom, from an already filled
 * ReportPage. ReportHtml writes the sections in a fixed order and calls Table for the two tables
 * and Image for embedded PNGs. Page text passes through EscapeHtml at the moment it is appended,
 * so callers hand over plain text; text escaped beforehand would show its references literally.
 * Nothing is written to disk here.
 */
#include "picture/RunReport.h"

namespace korvel {

// Each input character is looked at once, so the & of an inserted reference is not escaped again:
// "a<b" becomes "a&lt;b". UTF-8 bytes pass through unchanged. The apostrophe is also left as it
// is, so attribute values holding this text must stand in double quotes.
std::string EscapeHtml(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += ch;
        }
    }
    return escaped;
}

namespace {

// Base64 has no characters special to HTML, so only the alternative text needs escaping.
std::string Image(const QByteArray& png, const std::string& alternative)
{
    return "<img src=\"data:image/png;base64," + png.toBase64().toStdString() + "\" alt=\"" +
           EscapeHtml(alternative) + "\">";
}

std::string Table(const ReportTable& table)
{
    std::string html = "<table>\n<tr>";
    for (const std::string& cell : table.header)
        html += "<th>" + EscapeHtml(cell) + "</th>";
    html += "</tr>\n";
    for (const std::vector<std::string>& row : table.rows) {
        html += "<tr>";
        // The first cell of a row becomes a th, which the style sheet sets left-aligned as the
        // row's heading. Rows may differ in length from the header; nothing pads them.
        for (std::size_t i = 0; i < row.size(); ++i)
            html += (i == 0 ? "<th>" : "<td>") + EscapeHtml(row[i]) + (i == 0 ? "</th>" : "</td>");
        html += "</tr>\n";
    }
    return html + "</table>\n";
}

// Goes into the style element unescaped: references are not decoded there, so an escaped > would
// break the child selector.
constexpr const char* Style =
    "body{font-family:sans-serif;margin:2em auto;max-width:1200px;color:#202020;padding:0 1em}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:2em;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse}th,td{padding:.2em .8em;text-align:right;border-bottom:1px solid #eee}"
    "tr>th:first-child{text-align:left;font-weight:normal;color:#505050}"
    ".pictures{display:flex;flex-wrap:wrap;gap:1.5em}figure{margin:0;max-width:620px}"
    "figcaption{font-size:.9em;color:#404040;margin-top:.3em}.note{color:#a03000}";

}  // namespace

std::string ReportHtml(const ReportPage& page)
{
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                       EscapeHtml(page.title) + "</title>\n<style>" + Style + "</style>\n</head>\n<body>\n";
    html += "<h1>" + EscapeHtml(page.title) + "</h1>\n<p>" + EscapeHtml(page.summary) + "</p>\n";
    html += "<h2>Closing maps</h2>\n" + Table(page.closing);
    if (!page.closingNote.empty())
        html += "<p class=\"note\">" + EscapeHtml(page.closingNote) + "</p>\n";
    html += "<h2>Against the iteration</h2>\n";
    if (!page.plots.isEmpty())
        html += "<figure>" + Image(page.plots, "plots against the iteration") + "</figure>\n";
    // The note takes the warning colour only when it stands in place of the plots.
    if (!page.plotsNote.empty())
        html += std::string("<p") + (page.plots.isEmpty() ? " class=\"note\"" : "") + ">" +
                EscapeHtml(page.plotsNote) + "</p>\n";
    // The video is too large to embed: it is referred to by its name beside the page.
    if (!page.video.empty() || !page.videoNote.empty()) {
        html += "<h2>Time-lapse</h2>\n";
        if (!page.video.empty())
            html += "<figure><video controls src=\"" + EscapeHtml(page.video) + "\"></video><figcaption>" +
                    EscapeHtml(page.videoNote) + "</figcaption></figure>\n";
        else
            html += "<p class=\"note\">" + EscapeHtml(page.videoNote) + "</p>\n";
    }
    html += "<h2>Pictures</h2>\n<div class=\"pictures\">\n";
    // The file name doubles as the figure's id, so names must differ for the ids to be unique.
    for (const ReportPicture& picture : page.pictures)
        html += "<figure id=\"" + EscapeHtml(picture.file) + "\">" + Image(picture.png, picture.title) +
                "<figcaption><b>" + EscapeHtml(picture.file) + "</b>: " + EscapeHtml(picture.description) +
                "</figcaption></figure>\n";
    html += "</div>\n";
    if (!page.picturesNote.empty())
        html += "<p class=\"note\">" + EscapeHtml(page.picturesNote) + "</p>\n";
    html += "<h2>Parameters</h2>\n" + Table(page.parameters);
    return html + "</body>\n</html>\n";
}

}  // namespace korvel
