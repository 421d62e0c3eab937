// The command line of korvel-train.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korvel {

struct TrainerOptions {
    bool seedGiven = false;
    std::uint32_t seed = 0;
    int steps = 1000;
    int threads = 0;          // 0: DefaultComputeThreads(), the CPUs the process may use
    std::string dir = ".";
    std::string dumpWeights;  // empty: no dump
    bool exportField = false;
    int fieldRow = 0;
    int fieldCol = 0;
    std::string save;         // snapshot written after training (and every saveEvery steps)
    std::string load;         // snapshot to start from instead of a new network
    int saveEvery = 0;        // 0: only at the end
    int measureEvery = 0;     // 0: only before and after training
    std::string mapPicture;   // PNG of the closing map
    std::string firstMapPicture;
    std::string metrics;      // JSON of every measurement's metrics
    std::string unitTable;    // CSV of every map unit of the trained network
    std::string sheetTable;   // CSV of the grating measurement of every unit of the sheet
    std::string pictures;     // directory of the closing pictures and report.html; empty: none
    double selectivityScale = 0;  // --selectivity-scale: grating selectivity at full brightness; 0: the map's largest
    std::string table;        // --table: a parameter table (CSV) of a sweep; empty: none
    int row = 0;              // --row: this run's row of the table, from 1 (0 without --table)
    // Parameters, applied in this order over the defaults (or a loaded snapshot's): the
    // file, the table row's settings, then each --set in the order given.
    std::string paramsFile;   // --params FILE: a TOML parameter file; empty: none
    // The table row's parameters as (name, value text), in column order, the seed column
    // left out; filled by ApplyParameterTable (tools/ParameterTable.h).
    std::vector<std::pair<std::string, std::string>> tableSettings;
    int scale = 1;            // --scale K: the network K times denser (ScaledParameters), before --set
    std::vector<std::pair<std::string, std::string>> settings;  // --set NAME=VALUE, in order
    bool check = false;          // --check: check the options, table row and parameters, then stop
    bool helpWanted = false;     // -h or --help: print TrainerUsage and run nothing
    bool versionWanted = false;  // --version: print the version and run nothing
};

// The usage text: printed by --help, and after every usage error.
extern const char* const TrainerUsage;

// Parses the arguments after the program name. Returns an empty string on success,
// else what is wrong with them (a usage error). A later value of a repeated option
// replaces the earlier one, except --set, which adds one setting each time. On --help, -h
// or --version the request's flag is the only field that differs from a default-constructed
// TrainerOptions. --table and --row come together; without --dir their run's directory is
// run-N, N the row. --save, --map, --first-map, --metrics, --unit-table, --dump-weights and
// --pictures given without a path name net.korvel, map.png, first-map.png, metrics.json,
// units.csv, weights.bin and the directory itself inside the run's directory. The table itself is read later, by ApplyParameterTable; parameter names
// and values are checked when the run starts (korvel-train), not here.
std::string ParseTrainerOptions(const std::vector<std::string>& args, TrainerOptions& options);

}  // namespace korvel
