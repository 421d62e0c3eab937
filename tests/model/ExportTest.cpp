// What the model writes to files: the raw weight dump, the receptive-field files, and
// files that only appear under their name once complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/TemporaryDirectory.h"
#include "support/TestSupport.h"
#include "model/OutputFile.h"
#include "model/ReceptiveField.h"
#include "model/WeightDump.h"
#include "support/TextFiles.h"

using namespace korvel;

using namespace korveltest;
namespace fs = std::filesystem;

namespace {

// The names in `dir`, sorted.
std::vector<std::string> Names(const TemporaryDirectory& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order, so the names are sorted to compare with fixed
    // lists.
    std::sort(names.begin(), names.end());
    return names;
}

float LittleEndianFloat(const unsigned char* bytes)
{
    // Assembling the value from bytes makes it independent of the host's byte order: 00 00 80 3F
    // gives 0x3F800000, which is 1.0. The top byte is cast before its shift because 128 or more
    // shifted by 24 would not fit in an int.
    const std::uint32_t bits = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

class ExportTest : public ModelTest {};

}  // namespace

// Per unit, row-major: the left afferent window, the right afferent window, then the
// lateral window (core and ring) in one sweep. The offsets
// are walked here with the windows written out independently.
TEST_F(ExportTest, WeightDumpHoldsEveryWindowWeightInOrder)
{
    TemporaryStream out;
    WriteWeights(*net, out.Stream());
    const std::string bytes = out.Contents();
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(WeightDumpFloats) * 4);
    // Afferent windows span 7 to 13 cells a side. Over the 72 rows the spans add up to 3 · 270 =
    // 810, and 810² = 656100 per eye. Lateral spans add up to 72 · 15 − 56 = 1024, and 1024² =
    // 1048576. The size is asserted here so the reads below stay inside the buffer.
    ASSERT_EQ(bytes.size(), (656100u * 2 + 1048576u) * 4);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());

    std::size_t offset = 0;
    long mismatches = 0;
    // Weights are compared by their bits, so 0 and −0 count as different. Each mismatch is counted
    // but only the first five are printed. The offset advances either way, so one wrong weight
    // does not misalign those after it.
    auto expect = [&](float weight, const char* set, int r, int c, int a, int b) {
        if (Bits(LittleEndianFloat(data + offset)) != Bits(weight) && ++mismatches <= 5)
            ADD_FAILURE() << "float " << offset / 4 << " should be " << set << "[" << r << "][" << c << "][" << a
                          << "][" << b << "]";
        offset += 4;
    };
    for (int r = 0; r < 72; ++r)
        for (int c = 0; c < 72; ++c) {
            // Three neighbouring units share a retinal centre. Unit 0 has centre 0 and the clipped
            // window 0 … 6, unit 36 has centre 12 and the full window 6 … 18.
            const int rowCentre = r / 3, colCentre = c / 3;
            const Range rows{std::max(rowCentre - 6, 0), std::min(rowCentre + 6, 23)};
            const Range cols{std::max(colCentre - 6, 0), std::min(colCentre + 6, 23)};
            for (int a = rows.first; a <= rows.last; ++a)
                for (int b = cols.first; b <= cols.last; ++b)
                    expect(net->AffLeft[r][c][a][b], "AffLeft", r, c, a, b);
            for (int a = rows.first; a <= rows.last; ++a)
                for (int b = cols.first; b <= cols.last; ++b)
                    expect(net->AffRight[r][c][a][b], "AffRight", r, c, a, b);
            for (int k = std::max(r - 7, 0); k <= std::min(r + 7, 71); ++k)
                for (int l = std::max(c - 7, 0); l <= std::min(c + 7, 71); ++l)
                    expect(net->Lateral[r][c][k][l], "Lateral", r, c, k, l);
        }
    EXPECT_EQ(mismatches, 0);
    // With the size already fixed, this shows that the walk above consumed every float and none is
    // left over.
    EXPECT_EQ(offset, bytes.size());
    // The first float is the left weight of unit (0, 0) at retina cell (0, 0): for seed 1,
    // 16838 / 32767 · 0.01.
    EXPECT_EQ(LittleEndianFloat(data), static_cast<float>(16838 / 32767.0 * 0.01));
    // The last is the unit (71, 71)'s own excitatory weight.
    EXPECT_EQ(Bits(LittleEndianFloat(data + bytes.size() - 4)), Bits(net->Lateral[71][71][71][71]));
}

TEST_F(ExportTest, ReceptiveFieldFilesHoldTheAfferentWindowOfEachEye)
{
    for (const WindowCase& unit : WindowCases()) {
        SCOPED_TRACE(ToString(unit));
        TemporaryDirectory dir;
        std::string error;
        ASSERT_TRUE(WriteReceptiveField(*net, unit.row, unit.col, dir / "rf-l.log", dir / "rf-r.log", error)) << error;
        // An exact list of names also catches a temporary file left beside the two outputs.
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"rf-l.log", "rf-r.log"}));
        for (int eye = 0; eye < 2; ++eye) {
            std::string expected;
            for (int a = unit.affRows.first; a <= unit.affRows.last; ++a) {
                for (int b = unit.affCols.first; b <= unit.affCols.last; ++b) {
                    char field[32];
                    const float w = (eye == 0 ? net->AffLeft : net->AffRight)[unit.row][unit.col][a][b];
                    // Each weight takes a fixed-width field with a trailing space, the last one on
                    // a line included: 0.00514 becomes "0.005 ".
                    std::snprintf(field, sizeof field, "%5.3f ", static_cast<double>(w));
                    expected += field;
                }
                expected += "\n";
            }
            EXPECT_EQ(ReadText(dir / (eye == 0 ? "rf-l.log" : "rf-r.log")), expected) << "eye " << eye;
        }
    }
}

TEST_F(ExportTest, ReceptiveFieldShapeOfTheWindowsInitialUnit)
{
    // Unit (20, 20): 13 lines of 13 six-character fields, initial weights below 0.01.
    TemporaryDirectory dir;
    std::string error;
    // Unit 20 has centre 20 / 3 = 6, so its window 0 … 12 just touches the retina's edge without
    // being clipped and keeps all 13 cells a side.
    ASSERT_TRUE(WriteReceptiveField(*net, 20, 20, dir / "rf-l.log", dir / "rf-r.log", error));
    std::istringstream lines(ReadText(dir / "rf-l.log"));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        // The line length, 78 characters without the newline, is asserted first so that the
        // indexing below stays in range.
        ASSERT_EQ(line.size(), 13u * 6) << line;
        for (int f = 0; f < 13; ++f) {
            EXPECT_EQ(line.substr(f * 6, 2), "0.") << line;
            EXPECT_EQ(line[f * 6 + 5], ' ') << line;
        }
    }
    EXPECT_EQ(count, 13);
}

// When the second file cannot be written, neither name is created or changed.
TEST_F(ExportTest, ReceptiveFieldFailureLeavesExistingFilesAlone)
{
    TemporaryDirectory dir;
    WriteText(dir / "rf-l.log", "earlier left\n");
    std::string error;
    // The left path is writable and only the right one fails, so the left file must not replace
    // the earlier one before the right is known to be good.
    EXPECT_FALSE(WriteReceptiveField(*net, 5, 5, dir / "rf-l.log", dir / "missing/rf-r.log", error));
    EXPECT_NE(error.find("missing/rf-r.log"), std::string::npos) << error;
    EXPECT_EQ(ReadText(dir / "rf-l.log"), "earlier left\n");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"rf-l.log"});
}

// ---- Files that appear only when complete ----------------------------------------------------

TEST(ReplacingFile, AppearsUnderItsNameOnlyOnCommit)
{
    TemporaryDirectory dir;
    WriteText(dir / "log", "old\n");
    {
        ReplacingFile file(dir / "log");
        ASSERT_NE(file.Stream(), nullptr);
        std::fputs("new\n", file.Stream());
        // Without the flush the text could still sit in the stream's buffer, and the next check
        // would pass even if the file were being written directly under its own name.
        std::fflush(file.Stream());
        EXPECT_EQ(ReadText(dir / "log"), "old\n") << "the old file stays until the commit";
        EXPECT_TRUE(file.Commit()) << file.Error();
    }
    // Read after the object is destroyed, to show that the destructor does not undo a commit.
    EXPECT_EQ(ReadText(dir / "log"), "new\n");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"log"});
}

TEST(ReplacingFile, AbandonedFileLeavesNothingBehind)
{
    TemporaryDirectory dir;
    WriteText(dir / "kept", "kept\n");
    {
        // Neither file is committed before the scope ends. One has a new name and the other covers
        // an existing file, so destruction must discard the half-written text in both situations.
        ReplacingFile fresh(dir / "fresh");
        ReplacingFile kept(dir / "kept");
        std::fputs("half", fresh.Stream());
        std::fputs("half", kept.Stream());
    }
    EXPECT_EQ(Names(dir), std::vector<std::string>{"kept"});
    EXPECT_EQ(ReadText(dir / "kept"), "kept\n");
}

TEST(ReplacingFile, FailuresNameTheFile)
{
    TemporaryDirectory dir;
    {
        // A directory that does not exist.
        ReplacingFile file(dir / "none/log");
        EXPECT_EQ(file.Stream(), nullptr);
        // Committing without a stream must report failure, not use the null pointer.
        EXPECT_FALSE(file.Commit());
        EXPECT_NE(file.Error().find((dir / "none/log").string()), std::string::npos) << file.Error();
    }
    {
        // A write that fails however privileged the process is: the stream is a full device.
        FILE* (*const original)(const char*, const char*) = OpenFileHook;
        // The hook ignores the requested path and opens /dev/full, a Linux device that can be
        // opened but refuses writes for lack of space. It has to be in place only while the
        // constructor opens the stream, and is put back at once so that later files open normally.
        OpenFileHook = [](const char*, const char* mode) { return std::fopen("/dev/full", mode); };
        ReplacingFile file(dir / "weights.bin", "wb");
        OpenFileHook = original;
        ASSERT_NE(file.Stream(), nullptr);
        // 64 KiB is more than a usual stdio buffer holds, so the error can already occur inside
        // fwrite. Its result is ignored on purpose: Commit must still report the earlier failure.
        std::vector<char> block(1 << 16, 'x');
        std::fwrite(block.data(), 1, block.size(), file.Stream());
        EXPECT_FALSE(file.Commit());
        // The message must name the file the caller asked for, not the device behind the stream.
        EXPECT_NE(file.Error().find((dir / "weights.bin").string()), std::string::npos) << file.Error();
    }
    EXPECT_TRUE(Names(dir).empty());
}
