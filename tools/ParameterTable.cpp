/*
 * Turns one row of a table into trainer options. ApplyParameterTable reads the whole file and
 * hands its text to ParseParameterTableRow, which splits it into lines and trimmed fields, checks
 * them all and keeps the requested row. Problems travel back as text, an empty string meaning
 * success, and each level adds its context in front. Outputs are written only after the last
 * check.
 */
#include "tools/ParameterTable.h"

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace korvel {

namespace {
constexpr const char* SeedColumn = "seed";

std::string Trimmed(const std::string& text)
{
    constexpr const char* blanks = " \t\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Splits at every comma and keeps empty fields: "a, b,,c" gives "a", "b", "" and "c". An empty
// line gives one empty field, so a blank line between rows is refused.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma = line.find(','); ; comma = line.find(',', start)) {
        fields.push_back(Trimmed(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            return fields;
        start = comma + 1;
    }
}

// The lines of `text` without their ends, blank lines at the end left out.
std::vector<std::string> TableLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    while (!lines.empty() && Trimmed(lines.back()).empty())
        lines.pop_back();
    return lines;
}

// A seed: plain decimal digits, at most 4294967295.
bool ParseSeed(const std::string& text, std::uint32_t& seed)
{
    // Ten digits can't overflow the 64-bit value, so the range is checked once at the end:
    // 4294967296 passes the loop and is refused there. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10)
        return false;
    std::uint64_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(ch - '0');
    }
    if (value > UINT32_MAX)
        return false;
    seed = static_cast<std::uint32_t>(value);
    return true;
}
}  // namespace

std::string ParseParameterTableRow(const std::string& text, int row, ParameterRow& result)
{
    const std::vector<std::string> lines = TableLines(text);
    if (lines.empty())
        return "has no header line (the parameter names)";
    const std::vector<std::string> names = Fields(lines[0]);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty())
            return "line 1: column " + std::to_string(i + 1) + " has no name";
        if (names[i].find('"') != std::string::npos)
            return "line 1: quoted fields are not read: " + names[i];
        if (!seen.insert(names[i]).second)
            return "line 1: the column " + names[i] + " appears twice";
    }
    const std::size_t rows = lines.size() - 1;
    ParameterRow found;
    for (std::size_t r = 1; r <= rows; ++r) {
        const std::string where = "line " + std::to_string(r + 1) + " (row " + std::to_string(r) + "): ";
        const std::vector<std::string> fields = Fields(lines[r]);
        if (fields.size() != names.size())
            return where + "has " + std::to_string(fields.size()) + " fields, the header " +
                   std::to_string(names.size());
        ParameterRow parsed;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (fields[i].empty())
                return where + "has no value for " + names[i];
            if (fields[i].find('"') != std::string::npos)
                return where + "quoted fields are not read: " + fields[i];
            if (names[i] == SeedColumn) {
                parsed.seedGiven = true;
                if (!ParseSeed(fields[i], parsed.seed))
                    return where + "the seed needs a number from 0 to 4294967295, not \"" + fields[i] + "\"";
            } else {
                parsed.settings.emplace_back(names[i], fields[i]);
            }
        }
        // The loop carries on after the wanted row, so that a fault in a later line is still
        // reported.
        if (static_cast<std::size_t>(row) == r)
            found = std::move(parsed);
    }
    // Tested after the loop, so a malformed line is reported before a missing row. Zero and
    // negative rows match nothing above and end here.
    if (row < 1 || static_cast<std::size_t>(row) > rows)
        return "has " + std::to_string(rows) + (rows == 1 ? " row" : " rows") + ", no row " + std::to_string(row);
    result = std::move(found);
    return {};
}

std::string ApplyParameterTable(TrainerOptions& options)
{
    if (options.table.empty())
        return {};
    std::ifstream file(options.table, std::ios::binary);
    if (!file)
        return "cannot read the parameter table " + options.table;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return "cannot read the parameter table " + options.table;
    ParameterRow row;
    const std::string problem = ParseParameterTableRow(text, options.row, row);
    if (!problem.empty())
        return "parameter table " + options.table + ": " + problem;
    // Must come before the first write to `options`, which a refusal leaves as it was.
    if (row.seedGiven && !options.load.empty())
        return "parameter table " + options.table + ": its seed column and --load exclude each other: a saved "
               "network carries its generator state";
    options.tableSettings = std::move(row.settings);
    // With --seed 3 and a table seed of 7, the seed stays 3; the row's other settings still apply.
    if (row.seedGiven && !options.seedGiven) {
        options.seedGiven = true;
        options.seed = row.seed;
    }
    return {};
}

}  // namespace korvel
