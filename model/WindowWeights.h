// The weights of every unit's window onto one source (a retina, or the cortical sheet
// itself), stored window by window: nothing outside the windows is held.
//
// Layout: units in row-major order; each unit's window row after row, each row its
// columns ascending. Unit (row, col)'s window covers source rows Along(row).first …
// Along(row).last and source columns Along(col).first … Along(col).last: the window is
// the product of one clipped span per axis, the same function of the unit's row and of
// its column (KORVEL::AffFirst … AffLast, LatFirst … LatLast).
//
// Indexing keeps the source's coordinates: weights[row][col][a][b] is the weight of unit
// (row, col) from source cell (a, b), which must lie inside that unit's window.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace korvel {

// Inclusive bounds of a window along one axis.
struct WindowSpan {
    int first;
    int last;
    int Width() const { return last - first + 1; }
};

class WindowWeights {
public:
    WindowWeights() = default;
    // Windows of the units of a sheet along.size() units on a side, unit coordinate x's
    // span along each axis along[x]; every weight +0. Throws std::bad_alloc without room.
    explicit WindowWeights(std::vector<WindowSpan> along);

    // One row of a unit's window: row[b] for source column b of the window.
    template <class F>
    struct Row {
        F* cells;
        int first;
        F& operator[](int b) const { return cells[b - first]; }
    };
    // One unit's window: window[a][b] for source cell (a, b) of the window.
    template <class F>
    struct Window {
        F* cells;
        WindowSpan rows;
        WindowSpan cols;
        Row<F> operator[](int a) const
        {
            return {cells + static_cast<std::ptrdiff_t>(a - rows.first) * cols.Width(), cols.first};
        }
    };
    // The windows of one unit row: units[col] is unit (row, col)'s window.
    template <class F>
    struct UnitRow {
        F* cells;
        const WindowWeights* weights;
        int row;
        Window<F> operator[](int col) const
        {
            return {cells + weights->WindowStart(row, col), weights->along_[row], weights->along_[col]};
        }
    };
    UnitRow<float> operator[](int row) { return {weights_.data(), this, row}; }
    UnitRow<const float> operator[](int row) const { return {weights_.data(), this, row}; }

    // The span along one axis of the windows of units with coordinate x.
    WindowSpan Along(int x) const { return along_[x]; }
    // Index in Data() of unit (row, col)'s first window weight, and of its weight from
    // source cell (a, b). A cell beyond the window's columns gives the index the row would
    // have there (the kernels read unclipped rows at the valid positions only).
    std::ptrdiff_t WindowStart(int row, int col) const
    {
        return static_cast<std::ptrdiff_t>(rowStart_[row] + along_[row].Width() * columnsBefore_[col]);
    }
    std::ptrdiff_t Index(int row, int col, int a, int b) const
    {
        return WindowStart(row, col) + static_cast<std::ptrdiff_t>(a - along_[row].first) * along_[col].Width() +
               (b - along_[col].first);
    }
    // Unit (row, col)'s window, row after row: Along(row).Width() × Along(col).Width() weights.
    std::span<float> OfUnit(int row, int col) { return {weights_.data() + WindowStart(row, col), UnitCount(row, col)}; }
    std::span<const float> OfUnit(int row, int col) const
    {
        return {weights_.data() + WindowStart(row, col), UnitCount(row, col)};
    }
    // The windows of every unit of sheet row `row`, one after another.
    std::span<float> OfUnitRow(int row) { return {weights_.data() + rowStart_[row], RowCount(row)}; }
    std::span<const float> OfUnitRow(int row) const { return {weights_.data() + rowStart_[row], RowCount(row)}; }
    // Every weight, in the layout above; Count() of them.
    float* Data() { return weights_.data(); }
    const float* Data() const { return weights_.data(); }
    std::size_t Count() const { return weights_.size(); }

private:
    std::size_t RowCount(int row) const
    {
        const std::size_t end = row + 1 < static_cast<int>(along_.size()) ? rowStart_[row + 1] : weights_.size();
        return end - rowStart_[row];
    }
    std::size_t UnitCount(int row, int col) const
    {
        return static_cast<std::size_t>(along_[row].Width()) * along_[col].Width();
    }
    std::vector<WindowSpan> along_;
    std::vector<std::size_t> rowStart_;       // index of the first window of each unit row
    std::vector<std::size_t> columnsBefore_;  // window columns of the units left of each column
    std::vector<float> weights_;
};

}  // namespace korvel
