#include "TrainerOptions.h"

#include <cstdint>

const char* const TrainerUsage =
    "usage: korvel-train [--seed N] [--steps N] [--dir DIR] [--dump-weights FILE] [--rf ROW COL]\n"
    "  --seed N            seed of the random generator, 0 ... 4294967295 (default: the clock)\n"
    "  --steps N           training iterations, N >= 0 (default 1000)\n"
    "  --dir DIR           where the run log and receptive-field files go (default .)\n"
    "  --dump-weights FILE write the trained weights as raw little-endian float32\n"
    "  --rf ROW COL        write rf-l.log and rf-r.log of unit (ROW, COL) after training\n";

namespace {
// Plain decimal digits only, no sign, no blanks, at most `limit`.
bool ParseCount(const std::string& text, std::uint64_t limit, std::uint64_t& value)
{
    if (text.empty() || text.size() > 20)
        return false;
    value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(ch - '0');
        if (value > limit)
            return false;
    }
    return true;
}
}  // namespace

std::string ParseTrainerOptions(const std::vector<std::string>& args, TrainerOptions& options)
{
    constexpr int CortexSize = 72;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        auto value = [&](std::size_t offset) -> const std::string* {
            return i + offset < args.size() ? &args[i + offset] : nullptr;
        };
        std::uint64_t number = 0;
        if (option == "--seed") {
            const std::string* text = value(1);
            if (!text || !ParseCount(*text, UINT32_MAX, number))
                return "--seed needs a number from 0 to 4294967295";
            options.seedGiven = true;
            options.seed = static_cast<std::uint32_t>(number);
            i += 1;
        } else if (option == "--steps") {
            const std::string* text = value(1);
            if (!text || !ParseCount(*text, INT32_MAX - 1, number))
                return "--steps needs a number from 0 to 2147483646";
            options.steps = static_cast<int>(number);
            i += 1;
        } else if (option == "--dir" || option == "--dump-weights") {
            const std::string* text = value(1);
            if (!text || text->empty())
                return option + " needs a path";
            (option == "--dir" ? options.dir : options.dumpWeights) = *text;
            i += 1;
        } else if (option == "--rf") {
            std::uint64_t row = 0, col = 0;
            const std::string* rowText = value(1);
            const std::string* colText = value(2);
            if (!rowText || !colText || !ParseCount(*rowText, CortexSize - 1, row) ||
                !ParseCount(*colText, CortexSize - 1, col))
                return "--rf needs a row and a column, each from 0 to 71";
            options.exportField = true;
            options.fieldRow = static_cast<int>(row);
            options.fieldCol = static_cast<int>(col);
            i += 2;
        } else {
            return "unknown option: " + option;
        }
    }
    return {};
}
