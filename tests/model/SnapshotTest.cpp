#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <zlib.h>

#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"
#include "model/Korvelmodel.h"
#include "model/Snapshot.h"
#include "model/WeightDump.h"

using namespace korvel;

namespace {
// Every float the state holds, as bits, at window positions only.
std::vector<std::uint32_t> StateBits(const KORVEL& net)
{
    std::vector<std::uint32_t> bits;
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
            for (int a = net.AffFirst(r); a <= net.AffLast(r); ++a)
                for (int b = net.AffFirst(c); b <= net.AffLast(c); ++b) {
                    add(net.AffLeft[r][c][a][b]);
                    add(net.AffRight[r][c][a][b]);
                }
            for (int k = net.LatFirst(r); k <= net.LatLast(r); ++k)
                for (int l = net.LatFirst(c); l <= net.LatLast(c); ++l)
                    add(net.Lateral[r][c][k][l]);
        }
    bits.push_back(static_cast<std::uint32_t>(net.StepCount));
    return bits;
}

// `count` floats from `first` as little-endian float32 bytes.
std::vector<unsigned char> LittleEndian(const float* first, std::size_t count)
{
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t b;
        std::memcpy(&b, first + i, sizeof b);
        for (int byte = 0; byte < 4; ++byte)
            out.push_back(static_cast<unsigned char>(b >> (8 * byte)));
    }
    return out;
}

// The raw weight dump of `net`, as WriteWeights writes it.
std::vector<unsigned char> WeightDumpBytes(const KORVEL& net)
{
    FILE* file = std::tmpfile();
    if (!file)
        return {};
    WriteWeights(net, file);
    std::vector<unsigned char> dump(static_cast<std::size_t>(std::ftell(file)));
    std::rewind(file);
    dump.resize(std::fread(dump.data(), 1, dump.size(), file));
    std::fclose(file);
    return dump;
}

class SnapshotTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RandomSeed(77);
        saved = std::make_unique<KORVEL>().release();
        saved->PresentRandomInput();
        saved->Iterate();
        saved->PresentRandomInput();
        firstMap.assign(36 * 36, 0.0f);
        for (std::size_t i = 0; i < firstMap.size(); ++i)
            firstMap[i] = static_cast<float>(static_cast<double>(i % 24) * 3.141592653589793 / 24);
        stateAtSave = RandomState();
        bytes = EncodeSnapshot(*saved, firstMap);
    }
    static void TearDownTestSuite() { delete saved; }

    // `file` with its checksum made right for the bytes before it.
    static std::vector<unsigned char> WithChecksum(std::vector<unsigned char> file)
    {
        const std::size_t body = file.size() - 4;
        const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, file.data(), static_cast<uInt>(body)));
        for (int byte = 0; byte < 4; ++byte)
            file[body + byte] = static_cast<unsigned char>(crc >> (8 * byte));
        return file;
    }

    // The snapshot of version 1 that the same network gave before parameters were data:
    // version 1, no parameter record.
    static std::vector<unsigned char> VersionOne(const std::vector<unsigned char>& file)
    {
        std::vector<unsigned char> old(file.begin(), file.end() - 84);
        old[8] = 1;
        old.resize(old.size() + 4);
        return WithChecksum(old);
    }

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
    auto u32 = [&](std::size_t at) {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(u32(8), 2u);  // the default inputs: written as version 2
    EXPECT_EQ(u32(12), 0x40f00000u);  // SigmaLong 7.5
    EXPECT_EQ(u32(28), 72u);          // CortexSize
    EXPECT_EQ(u32(52), 1u);           // StepCount after one iteration
    EXPECT_EQ(u32(56), stateAtSave);
}

// The layout table of the README, walked here field by field from the network itself:
// sheets from byte 60, the weights from 46,140 exactly as the raw weight dump writes them
// (left afferent window, right afferent window, lateral window, unit by unit), the first
// map from 9,489,244, the parameter record from 9,494,428, the CRC-32 of everything before
// it last.
TEST_F(SnapshotTest, FieldsLieAtTheOffsetsOfTheLayoutTable)
{
    ASSERT_EQ(bytes.size(), 9494512u);
    // Where `expected` first differs from the file's bytes starting at `at`, or -1.
    auto firstDifference = [&](std::size_t at, const std::vector<unsigned char>& expected) -> long {
        if (at + expected.size() > bytes.size())
            return 0;
        const auto differs = std::mismatch(expected.begin(), expected.end(), bytes.begin() + static_cast<long>(at));
        return differs.first == expected.end() ? -1 : differs.first - expected.begin();
    };
    struct Sheet { const char* name; const float* first; std::size_t count; std::size_t at; };
    const Sheet sheets[] = {
        {"left retina", &saved->RetinaLeft[0][0], 24 * 24, 60},
        {"right retina", &saved->RetinaRight[0][0], 24 * 24, 60 + 4 * 576},
        {"activity", &saved->Activity[0][0], 72 * 72, 60 + 4 * 1152},
        {"previous activity", &saved->PrevActivity[0][0], 72 * 72, 60 + 4 * (1152 + 5184)},
    };
    for (const Sheet& sheet : sheets)
        EXPECT_EQ(firstDifference(sheet.at, LittleEndian(sheet.first, sheet.count)), -1) << sheet.name;
    // The sheets differ from each other, so that the walk above tells their order.
    ASSERT_NE(LittleEndian(sheets[0].first, 576), LittleEndian(sheets[1].first, 576));
    ASSERT_NE(LittleEndian(sheets[2].first, 5184), LittleEndian(sheets[3].first, 5184));

    const std::vector<unsigned char> dump = WeightDumpBytes(*saved);
    ASSERT_EQ(dump.size(), 9443104u);
    EXPECT_EQ(firstDifference(46140, dump), -1) << "weights";
    EXPECT_EQ(firstDifference(9489244, LittleEndian(firstMap.data(), 1296)), -1) << "first map";
    // The schedule constants as float64, InhRateValue as float32, RightEye as int32 (0 dark).
    std::vector<unsigned char> record;
    for (double constant : {0.007, 0.0055, 0.002, 0.001, 0.1, 0.14, 0.65, 0.17, 5e-5}) {
        std::uint64_t b;
        std::memcpy(&b, &constant, sizeof b);
        for (int byte = 0; byte < 8; ++byte)
            record.push_back(static_cast<unsigned char>(b >> (8 * byte)));
    }
    const float inhRate = 0.00025f;
    for (unsigned char byte : LittleEndian(&inhRate, 1))
        record.push_back(byte);
    record.insert(record.end(), {0, 0, 0, 0});
    EXPECT_EQ(firstDifference(9494428, record), -1) << "parameter record";

    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, bytes.data(), 9494508u));
    EXPECT_EQ(firstDifference(9494508, {static_cast<unsigned char>(crc), static_cast<unsigned char>(crc >> 8),
                                        static_cast<unsigned char>(crc >> 16), static_cast<unsigned char>(crc >> 24)}),
              -1)
        << "checksum";
}

// A first map of any other size than 36 × 36 is a caller's mistake: padded, it would be
// read back as a plausible map.
TEST_F(SnapshotTest, FirstMapOfAnotherSizeIsRefusedAndNothingIsWritten)
{
    const std::filesystem::path dir = testing::TempDir() + "/first-map-sizes";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string existing = (dir / "existing.korvel").string();
    WriteText(existing, "old");
    for (std::size_t size : {0u, 1u, 1295u, 1297u, 2592u}) {
        SCOPED_TRACE("first map of " + std::to_string(size) + " angles");
        const std::vector<float> map(size, 0.0f);
        EXPECT_THROW(EncodeSnapshot(*saved, map), std::invalid_argument);
        for (const std::string& path : {existing, (dir / "new.korvel").string()}) {
            std::string error;
            EXPECT_FALSE(WriteSnapshotFile(path, *saved, map, error));
            EXPECT_NE(error.find(std::to_string(size) + " angles, not 1296"), std::string::npos) << error;
        }
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"existing.korvel"});
        EXPECT_EQ(ReadText(existing), "old");
    }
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
    badMap[7] = std::nanf("");
    const Case cases[] = {
        {"first map not test angles", EncodeSnapshot(*saved, badMap), "no test angle"},
        {"empty", {}, "not a korvel snapshot"},
        {"other magic", changed(0, 'X'), "not a korvel snapshot"},
        {"header cut", prefix(20), "truncated"},
        {"body cut", prefix(bytes.size() - 1), "truncated"},
        {"trailing", longer, "trailing"},
        {"version", changed(8, 5), "format version 5"},
        {"cortex size", changed(28, 64), "other sheet sizes"},
        {"negative sigma", changed(15, 0xc0), "parameters: SigmaLong"},
        {"afferent radius beyond the retina", changed(36, 24), "parameters: AffRadius"},
        {"core wider than the lateral window", changed(44, 8), "parameters: ExcRadius"},
        {"right eye of no word", WithChecksum(changed(bytes.size() - 8, 3)), "parameters: RightEye"},
        {"upper threshold below the lower", WithChecksum(changed(9494428 + 6 * 8 + 7, 0xbf)),
         "parameters: UpperThresholdStart"},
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
    EXPECT_EQ(snapshot.bytes, EncodeSnapshot(*saved, firstMap));
    EXPECT_FALSE(ReadSnapshotFile(path + ".missing", snapshot, error));
    EXPECT_NE(error.find("round.korvel.missing"), std::string::npos);
    EXPECT_FALSE(WriteSnapshotFile("/proc/no/such/dir/x.korvel", *saved, firstMap, error));
    EXPECT_NE(error.find("x.korvel"), std::string::npos);
}
// A snapshot of version 1 loads, as a network of the default parameters; one that held
// other parameters would be another model and is refused, as version 1 refused it.
TEST_F(SnapshotTest, VersionOneLoadsAsTheDefaults)
{
    const std::vector<unsigned char> old = VersionOne(bytes);
    ASSERT_EQ(old.size(), 9494432u);
    Snapshot snapshot;
    std::string error;
    ASSERT_TRUE(DecodeSnapshot(old.data(), old.size(), snapshot, error)) << error;
    EXPECT_TRUE(SnapshotParameters(snapshot) == DefaultParameters);
    EXPECT_EQ(SnapshotStepCount(snapshot), 1);

    RandomSeed(5);
    auto restored = std::make_unique<KORVEL>();
    restored->GammaInh = 0.5f;  // the restore sets the parameters too
    EXPECT_EQ(RestoreSnapshot(snapshot, *restored), firstMap);
    EXPECT_EQ(RandomState(), stateAtSave);
    EXPECT_EQ(StateBits(*restored), StateBits(*saved));
    EXPECT_TRUE(ParametersOf(*restored) == DefaultParameters);
    // Saved again, it is the version 2 snapshot of the same network.
    EXPECT_EQ(EncodeSnapshot(*restored, firstMap), bytes);

    std::vector<unsigned char> otherGamma = bytes;
    otherGamma[24] ^= 1;  // GammaInh's low byte
    EXPECT_NE(Refusal(VersionOne(otherGamma)).find("other sheet sizes or parameters"), std::string::npos);

    const TemporaryDirectory dir;
    WriteText(dir / "old.korvel", std::string(old.begin(), old.end()));
    ASSERT_TRUE(ReadSnapshotFile(dir / "old.korvel", snapshot, error)) << error;
    EXPECT_EQ(snapshot.bytes, old);
}

// A network of other parameters: its snapshot holds as many weights as its windows have
// positions, carries every parameter and restores into a network of the same radii only.
TEST_F(SnapshotTest, OtherParametersRoundTrip)
{
    Parameters p;
    p.AffRadius = 4;
    p.ExcRadius = 2;
    p.InhRadius = 9;
    p.GammaInh = 0.7f;
    p.SettlePasses = 2;
    p.schedule.UpperThresholdSlope = 0.2;
    p.schedule.InhRateValue = 0.0003f;
    p.RightEye = RightEyeInput::Independent;
    RandomSeed(78);
    const std::unique_ptr<KORVEL> net = std::make_unique<KORVEL>(p);
    net->PresentRandomInput();
    net->Iterate();
    const std::vector<unsigned char> file = EncodeSnapshot(*net, firstMap);
    // Header, sheets, first map, record and checksum, and one float per window position.
    const std::size_t positions = StateBits(*net).size() - 1 - 11520;
    EXPECT_EQ(file.size(), 60 + 4 * (11520 + positions + 1296) + 80 + 4);
    EXPECT_EQ(SnapshotSize(p), file.size());

    Snapshot snapshot;
    std::string error;
    ASSERT_TRUE(DecodeSnapshot(file.data(), file.size(), snapshot, error)) << error;
    EXPECT_TRUE(SnapshotParameters(snapshot) == p);
    auto restored = std::make_unique<KORVEL>(SnapshotParameters(snapshot));
    RestoreSnapshot(snapshot, *restored);
    EXPECT_EQ(StateBits(*restored), StateBits(*net));
    EXPECT_TRUE(ParametersOf(*restored) == p);
    EXPECT_THROW(RestoreSnapshot(snapshot, *saved), std::invalid_argument);
}
}  // namespace

namespace {
// A network with inputs other than the defaults is written as version 3: the snapshot of
// version 2 and an input record of 48 bytes and the folders' text; it restores them, and
// a record cut short or claiming more text than the file holds is refused.
TEST_F(SnapshotTest, InputParametersRoundTripInVersion3)
{
    Parameters p;
    p.RightEye = RightEyeInput::Off;
    p.input.Input = InputKind::Noise;
    p.input.SpotCount = 5;
    p.input.InputFilter = InputFilterKind::DifferenceOfGaussians;
    p.input.FilterCentreSigma = 0.75;
    p.input.FilterSurroundSigma = 2.5;
    p.input.InputGain = 6;
    p.input.AfferentNormalisation = AfferentNormalisationRule::Joint;
    RandomSeed(12);
    const std::unique_ptr<KORVEL> net = std::make_unique<KORVEL>(p);
    net->PresentRandomInput();
    net->Iterate();
    const std::vector<unsigned char> file = EncodeSnapshot(*net, firstMap);
    Parameters v2 = p;
    v2.input = DefaultParameters.input;
    EXPECT_EQ(file[8], 3);
    EXPECT_EQ(file.size(), SnapshotSize(v2) + 48);
    EXPECT_EQ(SnapshotSize(p), file.size());

    Snapshot snapshot;
    std::string error;
    ASSERT_TRUE(DecodeSnapshot(file.data(), file.size(), snapshot, error)) << error;
    EXPECT_TRUE(SnapshotParameters(snapshot) == p);
    auto restored = std::make_unique<KORVEL>(SnapshotParameters(snapshot));
    RestoreSnapshot(snapshot, *restored);
    EXPECT_EQ(StateBits(*restored), StateBits(*net));

    const std::size_t record = file.size() - 4 - 48;
    std::vector<unsigned char> cut(file.begin(), file.begin() + record + 20);
    EXPECT_FALSE(DecodeSnapshot(cut.data(), cut.size(), snapshot, error));
    EXPECT_NE(error.find("truncated"), std::string::npos) << error;
    std::vector<unsigned char> longer = file;
    longer[record + 40] = 9;  // InputImages claims 9 bytes the file does not hold
    EXPECT_FALSE(DecodeSnapshot(longer.data(), longer.size(), snapshot, error));
    EXPECT_NE(error.find("damaged snapshot"), std::string::npos) << error;
}
}  // namespace

namespace {
// A map margin other than the default is written as version 4: the snapshot of version 3
// with a first map of (72 − 2·10)² angles, then the sheet record (three ints). It restores
// with its margin; a sheet record that disagrees with the header or with the length is
// refused.
TEST_F(SnapshotTest, SheetParametersRoundTripInVersion4)
{
    Parameters p = ParametersOf(*saved);
    p.MapMargin = 10;
    std::vector<float> wideMap(52 * 52);
    for (std::size_t i = 0; i < wideMap.size(); ++i)
        wideMap[i] = TestAngle(static_cast<int>(i % 24));
    EXPECT_THROW(EncodeSnapshot(*saved, firstMap, 10), std::invalid_argument);  // 36 × 36 angles
    const std::vector<unsigned char> file = EncodeSnapshot(*saved, wideMap, 10);
    EXPECT_EQ(file[8], 4);
    EXPECT_EQ(file.size(), bytes.size() + 4 * (52 * 52 - 36 * 36) + 48 + 12);
    EXPECT_EQ(SnapshotSize(p), file.size());
    const std::size_t record = file.size() - 4 - 12;
    EXPECT_EQ(file[record], 72);
    EXPECT_EQ(file[record + 4], 24);
    EXPECT_EQ(file[record + 8], 10);

    Snapshot snapshot;
    std::string error;
    ASSERT_TRUE(DecodeSnapshot(file.data(), file.size(), snapshot, error)) << error;
    EXPECT_TRUE(SnapshotParameters(snapshot) == p);
    auto restored = std::make_unique<KORVEL>(SnapshotParameters(snapshot));
    EXPECT_EQ(RestoreSnapshot(snapshot, *restored), wideMap);
    EXPECT_EQ(StateBits(*restored), StateBits(*saved));

    struct Case {
        const char* label;
        std::size_t at;
        unsigned char value;
        const char* says;
    };
    const Case cases[] = {
        {"another margin than the length holds", record + 8, 12, "disagrees with its sheet record"},
        {"a margin past the middle", record + 8, 40, "parameters: MapMargin"},
        {"a record of another cortex", record + 1, 1, "sheet record says CortexSize 328"},
        {"header and record of a larger cortex", 0, 0, "disagrees with its sheet record: CortexSize 144"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> copy = file;
        if (c.at == 0)
            copy[28] = copy[record] = 144;  // the header's CortexSize and the record's
        else
            copy[c.at] = c.value;
        EXPECT_NE(Refusal(WithChecksum(copy)).find(c.says), std::string::npos) << c.label << ": " << Refusal(copy);
    }
}
}  // namespace
