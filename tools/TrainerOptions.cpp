/*
 * Turns the trainer's argument list into a TrainerOptions in one walk from left to right. Options
 * that take one number or one path are looked up in two tables pairing a name with the field to
 * fill, while --seed and --rf have branches of their own. The first bad argument ends the walk
 * with a message, and fields set before it keep their new values, so the options are complete only
 * after an empty return. The rule that involves two options is checked after the walk.
 */
#include "TrainerOptions.h"

#include <cstdint>

const char* const TrainerUsage =
    "usage: korvel-train [--seed N | --load FILE] [--steps N] [--threads N] [--dir DIR]\n"
    "                    [--save FILE] [--save-every N] [--measure-every N] [--metrics FILE]\n"
    "                    [--map FILE] [--first-map FILE] [--dump-weights FILE] [--rf ROW COL]\n"
    "  --seed N            seed of the random generator, 0 ... 4294967295 (default: the clock)\n"
    "  --load FILE         start from a saved network instead of a new one\n"
    "  --steps N           training iterations, N >= 0 (default 1000)\n"
    "  --threads N         threads for the computation, N >= 1 (default: all cores)\n"
    "  --dir DIR           where the run log and receptive-field files go (default .)\n"
    "  --save FILE         save the network after training (a .korvel snapshot)\n"
    "  --save-every N      also save it every N iterations\n"
    "  --measure-every N   also measure the map every N iterations\n"
    "  --metrics FILE      write the metrics of every measurement as JSON\n"
    "  --map FILE          write the closing map as a PNG picture\n"
    "  --first-map FILE    write the map of the untrained network as a PNG picture\n"
    "  --dump-weights FILE write the trained weights as raw little-endian float32\n"
    "  --rf ROW COL        write rf-l.log and rf-r.log of unit (ROW, COL) after training\n";

namespace {
// Plain decimal digits only, no sign, no blanks, at most `limit`.
bool ParseCount(const std::string& text, std::uint64_t limit, std::uint64_t& value)
{
    // Twenty digits can hold every 64-bit number. Leading zeros are accepted within that length,
    // so 007 is read as 7.
    if (text.empty() || text.size() > 20)
        return false;
    value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(ch - '0');
        // Checked after each digit, so `value` is within `limit` before the next multiplication
        // and cannot overflow with the limits used here. With the limit 4294967295, the text
        // 4294967296 gets to 429496729 and fails on its last digit.
        if (value > limit)
            return false;
    }
    return true;
}
}  // namespace

std::string ParseTrainerOptions(const std::vector<std::string>& args, TrainerOptions& options)
{
    constexpr int CortexSize = 72;
    struct Count { const char* name; int* target; std::uint64_t low; };
    // No name occurs twice in these tables, so at most one entry matches an argument. A further
    // option of either kind needs just an entry, not a new branch.
    const Count counts[] = {{"--steps", &options.steps, 0},
                            {"--threads", &options.threads, 1},
                            {"--save-every", &options.saveEvery, 1},
                            {"--measure-every", &options.measureEvery, 1}};
    struct Path { const char* name; std::string* target; };
    const Path paths[] = {{"--dir", &options.dir},          {"--dump-weights", &options.dumpWeights},
                          {"--save", &options.save},        {"--load", &options.load},
                          {"--map", &options.mapPicture},   {"--first-map", &options.firstMapPicture},
                          {"--metrics", &options.metrics}};

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        const std::string* next = i + 1 < args.size() ? &args[i + 1] : nullptr;
        std::uint64_t number = 0;
        bool known = false;
        for (const Count& count : counts) {
            if (option != count.name)
                continue;
            // `next` is tested first because ParseCount needs a string to read. The lower bound
            // then separates --steps 0, which is allowed, from --threads 0, which is refused.
            if (!next || !ParseCount(*next, INT32_MAX, number) || number < count.low)
                return option + " needs a number from " + std::to_string(count.low) + " to 2147483647";
            *count.target = static_cast<int>(number);
            known = true;
        }
        for (const Path& path : paths) {
            if (option != path.name)
                continue;
            if (!next || next->empty())
                return option + " needs a path";
            *path.target = *next;
            known = true;
        }
        if (known) {
            i += 1;
        } else if (option == "--seed") {
            if (!next || !ParseCount(*next, UINT32_MAX, number))
                return "--seed needs a number from 0 to 4294967295";
            // The flag is needed because 0 is a valid seed and cannot stand for "not given".
            options.seedGiven = true;
            options.seed = static_cast<std::uint32_t>(number);
            i += 1;
        } else if (option == "--rf") {
            std::uint64_t row = 0, col = 0;
            // The length test comes first, so both values exist when they are read. The upper
            // bound, 71, is also written out in the message and has to change with CortexSize.
            if (i + 2 >= args.size() || !ParseCount(args[i + 1], CortexSize - 1, row) ||
                !ParseCount(args[i + 2], CortexSize - 1, col))
                return "--rf needs a row and a column, each from 0 to 71";
            options.exportField = true;
            options.fieldRow = static_cast<int>(row);
            options.fieldCol = static_cast<int>(col);
            i += 2;
        } else {
            return "unknown option: " + option;
        }
    }
    // Tested after the loop so that the order of the two options does not matter.
    if (options.seedGiven && !options.load.empty())
        return "--seed and --load exclude each other: a saved network carries its generator state";
    return {};
}
