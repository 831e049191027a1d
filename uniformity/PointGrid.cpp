#include "uniformity/PointGrid.h"

#include <algorithm>

namespace probe::uniformity {

std::optional<int> PointGrid::indexOf(std::string_view name) const {
    const auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end())
        return std::nullopt;
    return static_cast<int>(at - names.begin());
}

std::string PointGrid::range() const {
    return names.front() + ".." + names.back();
}

int NeedOf(int points) {
    if (points == 4)
        return 4;
    return (3 * points + 3) / 4;
}

std::optional<PointGrid> GridOfPoints(int points) {
    PointGrid grid;
    switch (points) {
    case 16:
        grid.rows = 4, grid.columns = 4;
        break;
    case 12:
        grid.rows = 3, grid.columns = 4;
        break;
    case 9:
        grid.rows = 3, grid.columns = 3;
        break;
    case 8:
        grid.rows = 2, grid.columns = 4;
        break;
    case 4:
        grid.rows = 2, grid.columns = 2;
        break;
    default:
        return std::nullopt;
    }
    for (int row = 0; row < grid.rows; ++row)
        for (int column = 1; column <= grid.columns; ++column)
            grid.names.push_back(std::string(1, static_cast<char>('A' + row)) +
                                 std::to_string(column));
    grid.need = NeedOf(points);
    return grid;
}

} // namespace probe::uniformity
