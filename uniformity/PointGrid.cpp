/*
 * Builds the grid for a supported number of points and finds points by name. A name's position in
 * the list is the point's index, which other code uses to address its data.
 */
#include "uniformity/PointGrid.h"

#include <algorithm>
#include <iterator>

namespace probe::uniformity {

std::optional<int> PointGrid::indexOf(std::string_view name) const {
    const auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end())
        return std::nullopt;
    return static_cast<int>(at - names.begin());
}

std::string PointGrid::range() const {
    // Needs a grid with names in it, as GridOfPoints fills it; a default PointGrid has none.
    return names.front() + ".." + names.back();
}

int NeedOf(int points) {
    // The rounding below would ask for only 3 of 4.
    if (points == 4)
        return 4;
    // Adding 3 before the integer division rounds up: 9 points give 30 / 4 = 7, and 16 give 51 / 4
    // = 12.
    return (3 * points + 3) / 4;
}

std::optional<PointGrid> GridOfPoints(int points) {
    // Rows by columns of each area.
    constexpr struct {
        int points, rows, columns;
    } kShapes[] = {{16, 4, 4}, {12, 3, 4}, {9, 3, 3}, {8, 2, 4}, {4, 2, 2}};
    const auto shape = std::find_if(std::begin(kShapes), std::end(kShapes),
                                    [points](const auto& s) { return s.points == points; });
    if (shape == std::end(kShapes))
        return std::nullopt;
    PointGrid grid;
    grid.rows = shape->rows;
    grid.columns = shape->columns;
    // Row by row, so index = row * columns + column - 1: in a grid four wide, B3 is 6.
    for (int row = 0; row < grid.rows; ++row)
        for (int column = 1; column <= grid.columns; ++column)
            grid.names.push_back(std::string(1, static_cast<char>('A' + row)) +
                                 std::to_string(column));
    grid.need = NeedOf(points);
    return grid;
}

} // namespace probe::uniformity
