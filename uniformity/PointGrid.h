#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace probe::uniformity {

// The points of the uniform field area on a 0.5 m grid: rows A (lowest) upwards, columns 1
// (left) onwards, named "A1".."D4". The 16 points are the 1.5 m x 1.5 m area; a smaller area
// keeps the full width and fewer rows (12: A..C x 1..4; 8: A..B x 1..4), or is square (9:
// A..C x 1..3; 4: A..B x 1..2).
struct PointGrid {
    int rows = 0;
    int columns = 0;
    // Row by row from A1: every name sorts as its index does, so ties broken by name are
    // broken by index too.
    std::vector<std::string> names;
    int need = 0; // points that must lie in one window

    int count() const { return rows * columns; }
    // The index of a point's name; none when the grid has no such point.
    std::optional<int> indexOf(std::string_view name) const;
    // "A1..D4"
    std::string range() const;
};

// The grid of `points` points (16, 12, 9, 8 or 4); none for another count.
std::optional<PointGrid> GridOfPoints(int points);

// ceil(0.75 x N), and all of them when N is 4.
int NeedOf(int points);

} // namespace probe::uniformity
