// Any command line is parsed into options or refused with a message; accepted options
// are always within their ranges and agree with each other, and a request for help or the
// version leaves everything else at its default.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/TrainerOptions.h"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Arguments are separated by NUL bytes, as in argv.
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(static_cast<char>(data[i]));
    }
    TrainerOptions options;
    const std::string problem = ParseTrainerOptions(args, options);
    if (!problem.empty())
        return 0;
    const bool inRange = options.steps >= 0 && options.threads >= 0 && options.saveEvery >= 0 &&
                         options.measureEvery >= 0 && options.fieldRow >= 0 && options.fieldRow < 72 &&
                         options.fieldCol >= 0 && options.fieldCol < 72 && !options.dir.empty() &&
                         !(options.seedGiven && !options.load.empty()) &&
                         !(options.saveEvery > 0 && options.save.empty()) &&
                         options.table.empty() == (options.row == 0) && options.row >= 0 &&
                         options.tableSettings.empty();
    const TrainerOptions defaults;
    const bool requestAlone = !(options.helpWanted || options.versionWanted) ||
                              (options.helpWanted != options.versionWanted && options.steps == defaults.steps &&
                               !options.seedGiven && options.dir == defaults.dir && options.load.empty() &&
                               options.save.empty() && options.saveEvery == 0 && !options.exportField &&
                               options.unitTable.empty() && options.pictures.empty() &&
                               options.table.empty() && options.row == 0);
    if (!inRange || !requestAlone)
        __builtin_trap();
    return 0;
}
