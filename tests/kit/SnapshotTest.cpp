/*
 * Checks that a network's state survives encoding, decoding and restoring bit for bit, that header
 * fields sit at fixed offsets, and that damaged input is refused with a fitting message. The suite
 * prepares one network, one first map and their encoding before its first test, and the tests
 * share them. They must therefore stay unchanged: damage is done to copies, and restoring goes
 * into a second network.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "../TemporaryDirectory.h"
#include "model/Korvelmodel.h"
#include "model/Snapshot.h"

namespace {
// Every float the state holds, as bits, at window positions only.
std::vector<std::uint32_t> StateBits(const KORVEL& net)
{
    std::vector<std::uint32_t> bits;
    // Comparing bits is stricter than comparing floats, where 0.0 equals -0.0 and a NaN differs
    // even from itself.
    auto add = [&](float v) {
        std::uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        bits.push_back(b);
    };
    for (auto& row : net.RetinaLeft) for (float v : row) add(v);
    for (auto& row : net.RetinaRight) for (float v : row) add(v);
    for (auto& row : net.Activity) for (float v : row) add(v);
    for (auto& row : net.PrevActivity) for (float v : row) add(v);
    for (int r = 0; r < net.CortexSize; ++r)
        for (int c = 0; c < net.CortexSize; ++c) {
            // The row window follows from r and the column window from c. Entries outside the
            // windows are skipped, so a difference there fails no test.
            for (int a = net.AffFirst(r); a <= net.AffLast(r); ++a)
                for (int b = net.AffFirst(c); b <= net.AffLast(c); ++b) {
                    add(net.AffLeft[r][c][a][b]);
                    add(net.AffRight[r][c][a][b]);
                }
            for (int k = net.LatFirst(r); k <= net.LatLast(r); ++k)
                for (int l = net.LatFirst(c); l <= net.LatLast(c); ++l)
                    add(net.InCore(r, c, k, l) ? net.LatExc[r][c][k][l] : net.LatInh[r][c][k][l]);
        }
    bits.push_back(static_cast<std::uint32_t>(net.StepCount));
    return bits;
}

class SnapshotTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Seeding before the construction makes every later draw from this generator repeatable.
        RandomSeed(77);
        // release() hands the network to a plain static pointer, so TearDownTestSuite has to
        // delete it.
        saved = std::make_unique<KORVEL>().release();
        saved->PresentRandomInput();
        saved->Iterate();
        // The snapshot is taken with a second input presented but not yet iterated, while the step
        // count stands at 1.
        saved->PresentRandomInput();
        firstMap.assign(36 * 36, 0.0f);
        // The map holds multiples of pi/24 from 0 to 23, the test angles the decoder accepts. Unit
        // 25, for example, gets 25 % 24 = 1, about 0.131 radians.
        for (std::size_t i = 0; i < firstMap.size(); ++i)
            firstMap[i] = static_cast<float>(static_cast<double>(i % 24) * 3.141592653589793 / 24);
        // The generator state goes into the encoding, so nothing may draw between this line and
        // the next.
        stateAtSave = RandomState();
        bytes = EncodeSnapshot(*saved, firstMap);
    }
    static void TearDownTestSuite() { delete saved; }

    static std::string Refusal(const std::vector<unsigned char>& file)
    {
        Snapshot snapshot;
        std::string error;
        EXPECT_FALSE(DecodeSnapshot(file.data(), file.size(), snapshot, error));
        return error;
    }

    static KORVEL* saved;
    static std::vector<float> firstMap;
    static std::uint32_t stateAtSave;
    static std::vector<unsigned char> bytes;
};
KORVEL* SnapshotTest::saved;
std::vector<float> SnapshotTest::firstMap;
std::uint32_t SnapshotTest::stateAtSave;
std::vector<unsigned char> SnapshotTest::bytes;

TEST_F(SnapshotTest, RoundTripRestoresEveryBitAndTheGenerator)
{
    ASSERT_EQ(bytes.size(), SnapshotSize());
    EXPECT_EQ(std::memcmp(bytes.data(), "KORVELSN", 8), 0);
    Snapshot snapshot;
    std::string error;
    ASSERT_TRUE(DecodeSnapshot(bytes.data(), bytes.size(), snapshot, error)) << error;

    // A different seed moves the generator away from the saved state, so the check below passes
    // only if restoring sets it back.
    RandomSeed(5);
    auto restored = std::make_unique<KORVEL>();
    const std::vector<float> map = RestoreSnapshot(snapshot, *restored);
    EXPECT_EQ(RandomState(), stateAtSave);
    EXPECT_EQ(map, firstMap);
    EXPECT_EQ(StateBits(*restored), StateBits(*saved));
    EXPECT_EQ(EncodeSnapshot(*restored, map), bytes);
}

TEST_F(SnapshotTest, StoresLittleEndianFieldsWhereTheLayoutSaysSo)
{
    // The top byte is widened to unsigned before the shift, because a byte of 128 or more shifted
    // by 24 does not fit an int.
    auto u32 = [&](std::size_t at) {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(u32(8), SnapshotFormatVersion);
    // As an IEEE float, 0x40f00000 has exponent 129 - 127 = 2 and significand 1.875, and 1.875 * 4
    // = 7.5.
    EXPECT_EQ(u32(12), 0x40f00000u);  // SigmaLong 7.5
    EXPECT_EQ(u32(28), 72u);          // CortexSize
    EXPECT_EQ(u32(52), 1u);           // StepCount after one iteration
    EXPECT_EQ(u32(56), stateAtSave);
}

TEST_F(SnapshotTest, RefusesBadFilesSayingWhy)
{
    struct Case { const char* name; std::vector<unsigned char> file; const char* message; };
    auto changed = [&](std::size_t at, unsigned char value) {
        std::vector<unsigned char> copy = bytes;
        copy[at] = value;
        return copy;
    };
    auto prefix = [&](std::size_t n) { return std::vector<unsigned char>(bytes.begin(), bytes.begin() + n); };
    std::vector<unsigned char> longer = bytes;
    longer.push_back(0);
    std::vector<float> badMap = firstMap;
    // The map is spoiled before encoding, not in the finished bytes, so the refusal must come from
    // the angle check and not from the checksum.
    badMap[7] = std::nanf("");
    // The changed header bytes leave the stored checksum as it was, yet the version and size cases
    // expect their own messages. The decoder must therefore check those fields before the
    // checksum.
    const Case cases[] = {
        {"first map not test angles", EncodeSnapshot(*saved, badMap), "no test angle"},
        {"empty", {}, "not a korvel snapshot"},
        {"other magic", changed(0, 'X'), "not a korvel snapshot"},
        {"header cut", prefix(20), "truncated"},
        {"body cut", prefix(bytes.size() - 1), "truncated"},
        {"trailing", longer, "trailing"},
        {"version", changed(8, 2), "format version 2"},
        {"cortex size", changed(28, 64), "other sheet sizes or parameters"},
        {"sigma", changed(12, 1), "other sheet sizes or parameters"},
        {"weight bit", changed(1000, bytes[1000] ^ 1), "checksum"},
        {"checksum bit", changed(bytes.size() - 1, bytes.back() ^ 0x80), "checksum"},
    };
    for (const Case& c : cases)
        EXPECT_NE(Refusal(c.file).find(c.message), std::string::npos) << c.name << ": " << Refusal(c.file);
}

TEST_F(SnapshotTest, FileRoundTripAndUnreadableFile)
{
    const TemporaryDirectory dir;
    const std::string path = dir / "round.korvel";
    std::string error;
    ASSERT_TRUE(WriteSnapshotFile(path, *saved, firstMap, error)) << error;
    Snapshot snapshot;
    ASSERT_TRUE(ReadSnapshotFile(path, snapshot, error)) << error;
    // Both encodings include the current generator state, so they agree only because nothing draws
    // between writing the file and this line.
    EXPECT_EQ(snapshot.bytes, EncodeSnapshot(*saved, firstMap));
    EXPECT_FALSE(ReadSnapshotFile(path + ".missing", snapshot, error));
    EXPECT_NE(error.find("round.korvel.missing"), std::string::npos);
    EXPECT_FALSE(WriteSnapshotFile("/proc/no/such/dir/x.korvel", *saved, firstMap, error));
    EXPECT_NE(error.find("x.korvel"), std::string::npos);
}
}  // namespace
