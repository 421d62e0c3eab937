// Any parameter table is read or refused with a message; a row that is read has one
// setting per column but the seed, each a non-empty name and value without quotes or
// surrounding blanks, and no name twice.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "tools/ParameterTable.h"

using namespace korvel;

namespace {
bool Blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; }
bool Clean(const std::string& field)
{
    return !field.empty() && field.find_first_of("\",\n") == std::string::npos && !Blank(field.front()) &&
           !Blank(field.back());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte is the row asked for, the rest the table.
    if (size == 0)
        return 0;
    const int rowAsked = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    ParameterRow row;
    const std::string problem = ParseParameterTableRow(text, rowAsked, row);
    if (!problem.empty()) {
        if (!row.settings.empty() || row.seedGiven)
            __builtin_trap();
        return 0;
    }
    std::set<std::string> names;
    for (const auto& [name, value] : row.settings)
        if (!Clean(name) || !Clean(value) || name == "seed" || !names.insert(name).second)
            __builtin_trap();
    if (rowAsked < 1)
        __builtin_trap();
    return 0;
}
