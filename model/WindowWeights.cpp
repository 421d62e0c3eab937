#include "model/WindowWeights.h"

#include <utility>

namespace korvel {

WindowWeights::WindowWeights(std::vector<WindowSpan> along) : along_(std::move(along))
{
    const std::size_t side = along_.size();
    columnsBefore_.resize(side);
    std::size_t columns = 0;
    for (std::size_t x = 0; x < side; ++x) {
        columnsBefore_[x] = columns;
        columns += along_[x].Width();
    }
    // A unit row holds, for each of its units, its rows' width times the unit's columns:
    // Width(row) × (all columns of the row's windows).
    rowStart_.resize(side);
    std::size_t count = 0;
    for (std::size_t row = 0; row < side; ++row) {
        rowStart_[row] = count;
        count += along_[row].Width() * columns;
    }
    weights_.assign(count, 0.0f);
}

}  // namespace korvel
