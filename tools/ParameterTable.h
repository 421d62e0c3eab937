// The parameter table of a sweep: a CSV file whose header names parameters (and,
// optionally, a `seed` column) and whose every further line is one run.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/TrainerOptions.h"

namespace korvel {

// One row of a parameter table.
struct ParameterRow {
    std::vector<std::pair<std::string, std::string>> settings;  // (name, value text), column order, no seed
    bool seedGiven = false;  // the table has a seed column
    std::uint32_t seed = 0;
};

// Reads row `row` (1: the first line after the header) of the table `text`. Only the
// table's shape is checked, on every line, so that each run of a sweep refuses a broken
// table alike: a header of non-empty, distinct names; as many fields as names on each
// line, none empty and none quoted; the row present; a seed of 0 ... 4294967295. Fields
// lose the blanks (spaces, tabs, carriage returns) around them, so lines may end in
// "\r\n"; blank lines at the end are ignored. Returns an empty string, or what is wrong
// (naming the line) with `result` unchanged. The names and values are not checked here:
// that is the parameters' own business.
std::string ParseParameterTableRow(const std::string& text, int row, ParameterRow& result);

// Reads options.table and fills options.tableSettings and, unless --seed was given (the
// command line wins), the seed from its row options.row. A table's seed column and --load
// exclude each other. Does nothing without --table. Returns an empty string, or the
// refusal (naming the file), leaving `options` unchanged.
std::string ApplyParameterTable(TrainerOptions& options);

}  // namespace korvel
