// Any bytes offered as a snapshot are refused with a message or accepted; nothing is read
// outside them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/Snapshot.h"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly `size` bytes, so that the sanitizer sees any read past the end.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Snapshot snapshot;
    std::string error;
    const bool accepted =
        DecodeSnapshot(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), snapshot, error);
    if (accepted == error.empty())
        return 0;
    __builtin_trap();  // a refusal must say why, an acceptance must not
}
