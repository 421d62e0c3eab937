/*
 * Serialises the window weights into one buffer in the walk's order, then writes it in a single
 * call.
 */
#include "model/WeightDump.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "model/WeightWalk.h"

namespace korvel {

void WriteWeights(const KORVEL& net, FILE* out)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(4 * WeightDumpFloats);
    korvel::VisitWindowWeights(net, [&](const korvel::WeightPosition&, const float& weight) {
        std::uint32_t bits;
        std::memcpy(&bits, &weight, sizeof bits);
        // Low byte first whatever the host's order: 1.0f, bits 0x3F800000, becomes 00 00 80 3F.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<unsigned char>(bits >> shift));
    });
    std::fwrite(bytes.data(), 1, bytes.size(), out);
}

}  // namespace korvel
