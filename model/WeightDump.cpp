#include "WeightDump.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
void AppendLittleEndian(std::vector<unsigned char>& bytes, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<unsigned char>(bits >> shift));
}
}  // namespace

void WriteWeights(const KORVEL& net, FILE* out)
{
    std::vector<unsigned char> bytes;
    for (int r = 0; r < net.CortexSize; ++r) {
        for (int c = 0; c < net.CortexSize; ++c) {
            bytes.clear();
            for (int a = net.AffFirst(r); a <= net.AffLast(r); ++a)
                for (int b = net.AffFirst(c); b <= net.AffLast(c); ++b)
                    AppendLittleEndian(bytes, net.AffLeft[r][c][a][b]);
            for (int a = net.AffFirst(r); a <= net.AffLast(r); ++a)
                for (int b = net.AffFirst(c); b <= net.AffLast(c); ++b)
                    AppendLittleEndian(bytes, net.AffRight[r][c][a][b]);
            for (int k = net.LatFirst(r); k <= net.LatLast(r); ++k)
                for (int l = net.LatFirst(c); l <= net.LatLast(c); ++l)
                    AppendLittleEndian(bytes, net.InCore(r, c, k, l) ? net.LatExc[r][c][k][l] : net.LatInh[r][c][k][l]);
            std::fwrite(bytes.data(), 1, bytes.size(), out);
        }
    }
}
