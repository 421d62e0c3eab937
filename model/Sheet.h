// A sheet of cells (the cortical sheet's activity, a retina): rows × columns floats in
// row-major order, sized when the network is made.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace korvel {

class Sheet {
public:
    Sheet() = default;
    // A rows × cols sheet, every cell +0.
    Sheet(int rows, int cols) : rows_(rows), cols_(cols), cells_(static_cast<std::size_t>(rows) * cols, 0.0f) {}

    // Row r (0 … Rows() − 1) as Cols() floats: sheet[r][c] is cell (r, c).
    float* operator[](int r) { return cells_.data() + static_cast<std::size_t>(r) * cols_; }
    const float* operator[](int r) const { return cells_.data() + static_cast<std::size_t>(r) * cols_; }

    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    // Every cell, row after row; Cells() of them, Bytes() bytes. The memory stays where it
    // is for the sheet's life, so views may point into it.
    float* Data() { return cells_.data(); }
    const float* Data() const { return cells_.data(); }
    std::size_t Cells() const { return cells_.size(); }
    std::size_t Bytes() const { return cells_.size() * sizeof(float); }

    // The rows in order, each a span of Cols() cells: for (auto row : sheet) for (float x : row).
    template <class F>
    class RowIterator {
    public:
        RowIterator(F* cells, int cols) : cells_(cells), cols_(cols) {}
        // The row stays valid while the iterator lives (a range-for's loop body).
        std::span<F>& operator*()
        {
            row_ = {cells_, static_cast<std::size_t>(cols_)};
            return row_;
        }
        RowIterator& operator++()
        {
            cells_ += cols_;
            return *this;
        }
        bool operator!=(const RowIterator& other) const { return cells_ != other.cells_; }

    private:
        F* cells_;
        int cols_;
        std::span<F> row_;
    };
    RowIterator<float> begin() { return {Data(), cols_}; }
    RowIterator<float> end() { return {Data() + Cells(), cols_}; }
    RowIterator<const float> begin() const { return {Data(), cols_}; }
    RowIterator<const float> end() const { return {Data() + Cells(), cols_}; }

    void Fill(float value) { std::fill(cells_.begin(), cells_.end(), value); }
    // Copies the cells of a sheet of the same size (no memory is asked for).
    void CopyFrom(const Sheet& other) { std::copy(other.cells_.begin(), other.cells_.end(), cells_.begin()); }

private:
    int rows_ = 0;
    int cols_ = 0;
    std::vector<float> cells_;
};

}  // namespace korvel
