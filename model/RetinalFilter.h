// The retina's centre–surround filter: a difference of Gaussians over a grey source,
// with the source mirrored past its edges. Images are rows × cols, row-major.
#pragma once

#include <vector>

namespace korvel {

// Where `index` falls in 0 … size − 1 when a row of `size` samples is extended by mirror
// reflection that repeats the edge sample (… I1 I0 | I0 I1 … I(n−1) | I(n−1) I(n−2) …),
// periodically with period 2·size. size ≥ 1; any index.
int MirrorIndex(int index, int size);

// The difference of Gaussians F = G(centreSigma) * I − G(surroundSigma) * I, separably:
// each normalised 2-D kernel exp(−(x² + y²) / (2σ²)) over |x|, |y| ≤ ceil(3σ) is the
// product of two normalised 1-D kernels. Holds the kernels and scratch rows, so that
// filtering sources of one size allocates nothing after the first call. Sigmas in pixels,
// > 0. Not for use from two threads at once.
class RetinalFilter {
public:
    RetinalFilter(double centreSigma, double surroundSigma);

    // F of the rows × cols source (row-major, rows, cols ≥ 1) into `out` (rows × cols,
    // not overlapping `source`), the source mirrored past its edges as MirrorIndex does.
    void Apply(const double* source, int rows, int cols, double* out);

private:
    std::vector<double> centre_, surround_;       // 1-D kernels, 2·radius + 1 taps, summing to 1
    int radius_ = 0;                              // the wider kernel's half-width
    std::vector<double> paddedRow_;               // one source row mirrored by radius_ each side
    std::vector<int> mirroredRows_;               // source row of each padded row index
    std::vector<double> centreAcross_, surroundAcross_;  // horizontal passes, rows × cols
    std::vector<double> surroundDown_;            // one row of the surround's vertical pass
};

// F = G(centreSigma) * I − G(surroundSigma) * I of a rows × cols source (row-major), in
// double, as RetinalFilter computes it. Sigmas > 0, in pixels.
std::vector<double> DifferenceOfGaussians(const double* source, int rows, int cols, double centreSigma,
                                          double surroundSigma);

}  // namespace korvel
