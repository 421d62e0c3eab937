/*
 * Builds networks through the reference and the fast code, runs either side, and reports the first
 * place where the results part. MakePair gives two networks from one seed; tests then train or
 * measure them and compare them through SheetDifference, FirstDifference, FirstDifferentArray or
 * ExpectSameMap. SameBits decides equality wherever floats are compared one by one. The random
 * generator, the thread count and the wide-vector switch are shared by the whole process, so their
 * order of use matters: seed before building, choose a variant before running, reset afterwards.
 */
#include "KernelTestSupport.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "FastKernels.h"
#include "model/Parallel.h"
#include "ReferenceKernels.h"

using namespace korvel;

namespace kerneltest {

Pair MakePair(std::uint32_t seed, const Parameters& parameters)
{
    Pair pair;
    // Both constructions must start from the same generator state, hence the second seeding below.
    // Comparing the states afterwards catches a construction that makes a different number of
    // draws, even if its weights happen to agree.
    RandomSeed(seed);
    pair.reference = NewReferenceNetwork(parameters);
    const std::uint32_t afterReference = RandomState();
    RandomSeed(seed);
    pair.fast = std::make_unique<KORVEL>(parameters);
    EXPECT_EQ(RandomState(), afterReference) << "both constructions make the same draws";
    return pair;
}

namespace {
// The same bits. Under clang, any two NaNs count as the same: LLVM keeps neither the sign
// nor the payload of a NaN (it may swap the operands of an addition of two NaNs), so
// which NaN a sum of NaNs gives differs between two of its builds of the same code. GCC
// keeps them, and there every bit is held to the reference.
bool SameBits(float a, float b)
{
#if defined(__clang__)
    if (std::isnan(a) && std::isnan(b))
        return true;
#endif
    // Comparing with == would be wrong both ways: 0.0f equals -0.0f though their bits differ, and
    // a NaN never equals itself.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string Where(const char* set, int r, int c, int k, int l, float a, float b)
{
    std::ostringstream out;
    // Nine significant digits are enough to tell any two different finite floats apart; the
    // default six could print both sides of a mismatch alike.
    out.precision(9);
    out << set << "[" << r << "][" << c << "][" << k << "][" << l << "]: " << a << " vs " << b;
    return out.str();
}
}  // namespace

std::string SheetDifference(const char* name, const Sheet& a, const Sheet& b)
{
    // The bounds come from a alone, so b must have at least as many rows and columns.
    for (int r = 0; r < a.Rows(); ++r)
        for (int c = 0; c < a.Cols(); ++c)
            if (!SameBits(a[r][c], b[r][c])) {
                std::ostringstream out;
                out.precision(9);
                out << name << "[" << r << "][" << c << "]: " << a[r][c] << " vs " << b[r][c];
                return out.str();
            }
    return {};
}

std::string TrainWithReference(KORVEL& net, int steps)
{
    CapturedText log;
    net.LogStream = log.Stream();
    for (int step = 0; step < steps; ++step) {
        net.PresentRandomInput();
        ReferenceIterate(net);
    }
    // The network outlives the log, whose destructor closes the stream on return, so the pointer
    // must not stay behind. The returned text is read before that destructor runs.
    net.LogStream = nullptr;
    return log.Text();
}

std::string FirstDifference(const KORVEL& a, const KORVEL& b)
{
    // All four strings are built before the first is tested; list order decides which difference
    // is reported.
    for (const std::string& difference :
         {SheetDifference("RetinaLeft", a.RetinaLeft, b.RetinaLeft), SheetDifference("RetinaRight", a.RetinaRight, b.RetinaRight),
          SheetDifference("Activity", a.Activity, b.Activity), SheetDifference("PrevActivity", a.PrevActivity, b.PrevActivity)})
        if (!difference.empty())
            return difference;
    if (a.StepCount != b.StepCount)
        return "StepCount " + std::to_string(a.StepCount) + " vs " + std::to_string(b.StepCount);
    // Only positions inside each unit's windows are visited, with the windows of a, so both
    // networks need the same cortex size and radii. Storage outside the windows may differ
    // unnoticed here; FirstDifferentArray looks at that too.
    for (int r = 0; r < a.CortexSize; ++r) {
        for (int c = 0; c < a.CortexSize; ++c) {
            for (int i = a.AffFirst(r); i <= a.AffLast(r); ++i)
                for (int j = a.AffFirst(c); j <= a.AffLast(c); ++j) {
                    if (!SameBits(a.AffLeft[r][c][i][j], b.AffLeft[r][c][i][j]))
                        return Where("AffLeft", r, c, i, j, a.AffLeft[r][c][i][j], b.AffLeft[r][c][i][j]);
                    if (!SameBits(a.AffRight[r][c][i][j], b.AffRight[r][c][i][j]))
                        return Where("AffRight", r, c, i, j, a.AffRight[r][c][i][j], b.AffRight[r][c][i][j]);
                }
            for (int k = a.LatFirst(r); k <= a.LatLast(r); ++k)
                for (int l = a.LatFirst(c); l <= a.LatLast(c); ++l)
                    if (!SameBits(a.Lateral[r][c][k][l], b.Lateral[r][c][k][l]))
                        return Where("Lateral", r, c, k, l, a.Lateral[r][c][k][l], b.Lateral[r][c][k][l]);
        }
    }
    return {};
}

namespace {
std::string ArrayDifference(const char* name, const float* fa, const float* fb, std::size_t count)
{
    // One comparison of the whole block settles the usual equal case; the float-by-float search
    // runs only to find the index.
    if (std::memcmp(fa, fb, count * sizeof(float)) == 0)
        return {};
    std::size_t i = 0;
    while (i < count && SameBits(fa[i], fb[i]))
        ++i;
    // Reached when the bytes differ but each pair passes SameBits, which happens under clang when
    // the only differences lie between NaNs.
    if (i == count)
        return {};
    std::ostringstream out;
    out.precision(9);
    out << name << " float " << i << ": " << fa[i] << " vs " << fb[i];
    return out.str();
}
}  // namespace

std::string FirstDifferentArray(const KORVEL& a, const KORVEL& b)
{
    for (const std::string& difference :
         {ArrayDifference("RetinaLeft", a.RetinaLeft.Data(), b.RetinaLeft.Data(), a.RetinaLeft.Cells()),
          ArrayDifference("RetinaRight", a.RetinaRight.Data(), b.RetinaRight.Data(), a.RetinaRight.Cells()),
          ArrayDifference("Activity", a.Activity.Data(), b.Activity.Data(), a.Activity.Cells()),
          ArrayDifference("PrevActivity", a.PrevActivity.Data(), b.PrevActivity.Data(), a.PrevActivity.Cells()),
          ArrayDifference("AffLeft", a.AffLeft.Data(), b.AffLeft.Data(), a.AffLeft.Count()),
          ArrayDifference("AffRight", a.AffRight.Data(), b.AffRight.Data(), a.AffRight.Count()),
          ArrayDifference("Lateral", a.Lateral.Data(), b.Lateral.Data(), a.Lateral.Count())})
        if (!difference.empty())
            return difference;
    return {};
}

CapturedText::CapturedText() : file_(std::tmpfile()) {}
CapturedText::~CapturedText()
{
    // tmpfile returns null on failure, and fclose must not be given null. Closing also deletes the
    // temporary file.
    if (file_)
        std::fclose(file_);
}
std::string CapturedText::Text() const
{
    // Reading after writing on one stream needs a flush or a repositioning in between. The read
    // ends at the end of the file, so later writes append and a later call returns the whole text
    // again.
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    char buffer[4096];
    std::size_t read;
    while ((read = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
        text.append(buffer, read);
    return text;
}

namespace {
template <class Measure>
MapRecord Record(KORVEL& net, const Measure& measure)
{
    MapRecord record;
    CapturedText log;
    // Each callback becomes one string, so unit (3, 4) with angle 0.5 is kept as "3,4:0.5".
    // Comparing the lists then checks order, coordinates and angles together.
    record.angles = measure(log.Stream(), [&](int r, int c, float angle) {
        std::ostringstream out;
        out.precision(9);
        out << r << "," << c << ":" << angle;
        record.callbacks.push_back(out.str());
    });
    record.log = log.Text();
    // A copy, because the next measurement or input may overwrite the network's own sheet.
    record.retinaLeft.assign(net.RetinaLeft.Data(), net.RetinaLeft.Data() + net.RetinaLeft.Cells());
    return record;
}
}  // namespace

MapRecord MeasureWithReference(KORVEL& net, int margin)
{
    // A map is measured with the right eye dark, as MeasureOrientationMap measures it.
    return Record(net, [&](FILE* log, const UnitMeasured& measured) {
        // Named so that it lives until the return value has been computed; an unnamed temporary
        // would be gone before the measurement began.
        const RightEyeDark dark(net);
        return ReferenceMeasureOrientationMap(net, margin, log, measured);
    });
}

MapRecord MeasureWithFast(KORVEL& net, int margin)
{
    return Record(net, [&](FILE* log, const UnitMeasured& measured) {
        return MeasureOrientationMap(net, margin, log, measured);
    });
}

void ExpectSameMap(const MapRecord& reference, const MapRecord& fast)
{
    EXPECT_EQ(fast.callbacks, reference.callbacks);
    // The sizes must agree before the loop indexes both vectors. A failed ASSERT leaves only this
    // function, so the calling test carries on.
    ASSERT_EQ(fast.angles.size(), reference.angles.size());
    for (std::size_t i = 0; i < fast.angles.size(); ++i)
        ASSERT_TRUE(SameBits(fast.angles[i], reference.angles[i])) << "unit " << i;
    EXPECT_EQ(fast.log, reference.log);
    ASSERT_EQ(fast.retinaLeft.size(), reference.retinaLeft.size());
    for (std::size_t i = 0; i < fast.retinaLeft.size(); ++i)
        ASSERT_TRUE(SameBits(fast.retinaLeft[i], reference.retinaLeft[i])) << "RetinaLeft cell " << i;
}

std::string Describe(const Variant& variant)
{
    // For example "1 thread" or "4 threads, without AVX2".
    return std::to_string(variant.threads) + (variant.threads == 1 ? " thread" : " threads") +
           (variant.wide ? "" : ", without AVX2");
}

void Use(const Variant& variant)
{
    SetComputeThreads(variant.threads);
    AllowWideVectors(variant.wide);
}

void KernelTest::TearDown()
{
    // GoogleTest runs this even after a failed ASSERT in the test body, so a variant set by Use
    // does not leak into the next test. Clearing the message pump likewise keeps a test's callback
    // from outliving it.
    SetComputeThreads(1);
    AllowWideVectors(true);
    InstallMessagePump(nullptr);
}

}  // namespace kerneltest
