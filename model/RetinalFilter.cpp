// A difference of Gaussians in two one-dimensional passes: along rows, then down columns.
// Each pass runs tap by tap over a whole row, so that the inner loop is a plain
// multiply-add across neighbouring pixels that the compiler can vectorise without
// reassociating any sum.
#include "model/RetinalFilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace korvel {

namespace {

// exp(−x² / (2σ²)) for |x| ≤ ceil(3σ), normalised to sum 1, padded with zero taps to
// `radius` each side so that both kernels of a filter share one padding.
std::vector<double> GaussianKernel(double sigma, int radius)
{
    const int ownRadius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> kernel(static_cast<std::size_t>(2 * radius + 1), 0.0);
    double sum = 0;
    for (int x = -ownRadius; x <= ownRadius; ++x) {
        const double weight = std::exp(-(x * x) / (2 * sigma * sigma));
        kernel[static_cast<std::size_t>(x + radius)] = weight;
        sum += weight;
    }
    for (double& weight : kernel)
        weight /= sum;
    return kernel;
}

// sum[c] = Σ_k kernel[k] · padded[c + k] for c in 0 … cols − 1. The kernel is symmetric,
// so each pair of taps k and 2·radius − k shares one multiplication.
void Correlate(const std::vector<double>& kernel, const double* padded, int cols, double* sum)
{
    const std::size_t radius = kernel.size() / 2;
    const double middle = kernel[radius];
    for (int c = 0; c < cols; ++c)
        sum[c] = middle * padded[radius + static_cast<std::size_t>(c)];
    for (std::size_t k = 0; k < radius; ++k) {
        const double weight = kernel[k];
        if (weight == 0)
            continue;
        const double* near = padded + k;
        const double* far = padded + 2 * radius - k;
        for (int c = 0; c < cols; ++c)
            sum[c] += weight * (near[c] + far[c]);
    }
}

// Row `row` of the vertical pass: sum[c] = Σ_k kernel[k] · across[rowOf[row + k]][c], with
// `across` a horizontal pass of `cols` columns and rowOf the padded rows' source rows;
// symmetric taps paired as in Correlate.
void CorrelateDown(const std::vector<double>& kernel, const std::vector<double>& across, const int* rowOf, int row,
                   int cols, double* sum)
{
    const auto line = [&](std::size_t k) {
        const std::size_t sourceRow = static_cast<std::size_t>(rowOf[static_cast<std::size_t>(row) + k]);
        return across.data() + sourceRow * static_cast<std::size_t>(cols);
    };
    const std::size_t radius = kernel.size() / 2;
    const double middle = kernel[radius];
    const double* centreLine = line(radius);
    for (int c = 0; c < cols; ++c)
        sum[c] = middle * centreLine[c];
    for (std::size_t k = 0; k < radius; ++k) {
        const double weight = kernel[k];
        if (weight == 0)
            continue;
        const double* near = line(k);
        const double* far = line(2 * radius - k);
        for (int c = 0; c < cols; ++c)
            sum[c] += weight * (near[c] + far[c]);
    }
}

}  // namespace

int MirrorIndex(int index, int size)
{
    const int period = 2 * size;
    int folded = index % period;
    if (folded < 0)
        folded += period;
    return folded < size ? folded : period - 1 - folded;
}

RetinalFilter::RetinalFilter(double centreSigma, double surroundSigma)
    : radius_(static_cast<int>(std::ceil(3 * std::max(centreSigma, surroundSigma))))
{
    centre_ = GaussianKernel(centreSigma, radius_);
    surround_ = GaussianKernel(surroundSigma, radius_);
}

void RetinalFilter::Apply(const double* source, int rows, int cols, double* out)
{
    const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    paddedRow_.resize(static_cast<std::size_t>(cols + 2 * radius_));
    mirroredRows_.resize(static_cast<std::size_t>(rows + 2 * radius_));
    centreAcross_.resize(pixels);
    surroundAcross_.resize(pixels);
    surroundDown_.resize(static_cast<std::size_t>(cols));

    for (int r = 0; r < rows; ++r) {
        const double* sourceRow = source + static_cast<std::size_t>(r) * static_cast<std::size_t>(cols);
        for (int i = 0; i < cols + 2 * radius_; ++i)
            paddedRow_[static_cast<std::size_t>(i)] = sourceRow[MirrorIndex(i - radius_, cols)];
        const std::size_t start = static_cast<std::size_t>(r) * static_cast<std::size_t>(cols);
        Correlate(centre_, paddedRow_.data(), cols, centreAcross_.data() + start);
        Correlate(surround_, paddedRow_.data(), cols, surroundAcross_.data() + start);
    }

    for (int i = 0; i < rows + 2 * radius_; ++i)
        mirroredRows_[static_cast<std::size_t>(i)] = MirrorIndex(i - radius_, rows);
    for (int r = 0; r < rows; ++r) {
        double* outRow = out + static_cast<std::size_t>(r) * static_cast<std::size_t>(cols);
        CorrelateDown(centre_, centreAcross_, mirroredRows_.data(), r, cols, outRow);
        CorrelateDown(surround_, surroundAcross_, mirroredRows_.data(), r, cols, surroundDown_.data());
        for (int c = 0; c < cols; ++c)
            outRow[c] -= surroundDown_[static_cast<std::size_t>(c)];
    }
}

std::vector<double> DifferenceOfGaussians(const double* source, int rows, int cols, double centreSigma,
                                          double surroundSigma)
{
    std::vector<double> out(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    RetinalFilter(centreSigma, surroundSigma).Apply(source, rows, cols, out.data());
    return out;
}

}  // namespace korvel
