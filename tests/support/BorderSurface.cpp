/*
 * Subtracts from a grid, stored row by row, a smooth surface fixed by the grid's own border. The
 * border values are first averaged along the closed ring they form; the interior is then solved so
 * that each cell is the mean of its four neighbours. A grid with fewer than three rows or columns
 * has no interior, and loses its mean instead.
 */
#include "support/BorderSurface.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace korvel {

std::vector<double> LessBorderSurface(std::vector<double> w, int rows, int cols)
{
    auto cell = [&](int i, int j) { return static_cast<std::size_t>(i * cols + j); };
    if (rows < 3 || cols < 3) {
        double mean = 0;
        for (double v : w)
            mean += v;
        mean /= static_cast<double>(w.size());
        for (double& v : w)
            v -= mean;
        return w;
    }
    // The ring runs clockwise from the top left with each corner entered once: a 4 × 5 grid gives
    // 5 + 3 + 4 + 2 = 14 cells.
    std::vector<std::size_t> loop;
    for (int j = 0; j < cols; ++j)
        loop.push_back(cell(0, j));
    for (int i = 1; i < rows; ++i)
        loop.push_back(cell(i, cols - 1));
    for (int j = cols - 2; j >= 0; --j)
        loop.push_back(cell(rows - 1, j));
    for (int i = rows - 2; i >= 1; --i)
        loop.push_back(cell(i, 0));
    // The averaging window is about half the ring: 14 cells give half = 3, so 7 cells.
    const int length = static_cast<int>(loop.size()), half = length / 4;
    std::vector<double> s(w.size(), 0.0);
    for (int q = 0; q < length; ++q) {
        double sum = 0;
        // Adding length keeps the index from going negative: q = 0, d = -3 reads cell 11.
        for (int d = -half; d <= half; ++d)
            sum += w[loop[static_cast<std::size_t>((q + d + length) % length)]];
        s[loop[static_cast<std::size_t>(q)]] = sum / (2 * half + 1);
    }

    // 4·s(i, j) − Σ interior neighbours = Σ border neighbours over the interior cells, row
    // by row: a band of width cols − 2 on each side of the diagonal.
    const int m = (rows - 2) * (cols - 2), band = cols - 2;
    auto index = [&](int i, int j) { return (i - 1) * (cols - 2) + (j - 1); };
    std::vector<std::vector<double>> a(static_cast<std::size_t>(m), std::vector<double>(static_cast<std::size_t>(m), 0.0));
    std::vector<double> rhs(static_cast<std::size_t>(m), 0.0);
    for (int i = 1; i < rows - 1; ++i)
        for (int j = 1; j < cols - 1; ++j) {
            const auto e = static_cast<std::size_t>(index(i, j));
            a[e][e] = 4;
            for (const auto& [ni, nj] : {std::pair{i - 1, j}, std::pair{i + 1, j}, std::pair{i, j - 1}, std::pair{i, j + 1}}) {
                // Border neighbours are already known, so they go to the right-hand side.
                if (ni == 0 || nj == 0 || ni == rows - 1 || nj == cols - 1)
                    rhs[e] += s[cell(ni, nj)];
                else
                    a[e][static_cast<std::size_t>(index(ni, nj))] = -1;
            }
        }
    // Diagonally dominant: no pivoting, and the fill stays inside the band.
    for (int p = 0; p < m; ++p)
        for (int q = p + 1; q <= std::min(m - 1, p + band); ++q) {
            const double f = a[q][p] / a[p][p];
            if (f == 0)
                continue;
            for (int k = p; k <= std::min(m - 1, p + band); ++k)
                a[q][k] -= f * a[p][k];
            rhs[q] -= f * rhs[p];
        }
    // Solved from the last row up, overwriting rhs, so each rhs[k] read here is already a
    // solution.
    for (int p = m - 1; p >= 0; --p) {
        double x = rhs[p];
        for (int k = p + 1; k <= std::min(m - 1, p + band); ++k)
            x -= a[p][k] * rhs[k];
        rhs[p] = x / a[p][p];
    }
    for (int i = 1; i < rows - 1; ++i)
        for (int j = 1; j < cols - 1; ++j)
            s[cell(i, j)] = rhs[static_cast<std::size_t>(index(i, j))];
    for (std::size_t n = 0; n < w.size(); ++n)
        w[n] -= s[n];
    return w;
}

}  // namespace korvel
