/*
 * Finds a spot for a new window by listing candidate corners along the four sides of the main
 * window, moving each onto the screen and measuring what it would then cover. Measuring comes
 * after the move because a candidate pushed back from the screen's edge may land on the main
 * window.
 */
#include "console/WindowPlace.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace probe {

namespace {

constexpr int kGap = 8;   // between the main window and the new one
constexpr int kStep = 40; // along a side, from one place tried to the next

long long Area(const QRect& r) {
    return r.isEmpty() ? 0 : static_cast<long long>(r.width()) * r.height();
}

QPoint OnScreen(QPoint at, const QSize& size, const QRect& screen) {
    // QRect's right and bottom are the last pixel inside, hence the + 1. The max keeps clamp's
    // upper bound from falling below its lower one when the window is larger than the screen; it
    // then sits at the left or top edge.
    at.setX(std::clamp(at.x(), screen.left(),
                       std::max(screen.left(), screen.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), screen.top(),
                       std::max(screen.top(), screen.bottom() + 1 - size.height())));
    return at;
}

} // namespace

QPoint PlaceBeside(const QRect& beside, const QSize& size, const QRect& screen,
                   const std::vector<QRect>& open) {
    std::vector<QPoint> places;
    const auto along = [&](QPoint start, QPoint step, int count) {
        for (int i = 0; i <= count; ++i)
            places.push_back(start + step * i);
    };
    // A screen 1040 pixels high and a window of 400 give 16 steps, so 17 places on each of the two
    // sides.
    const int down = std::max(0, (screen.height() - size.height()) / kStep);
    const int across = std::max(0, (screen.width() - size.width()) / kStep);
    along({beside.right() + 1 + kGap, beside.top()}, {0, kStep}, down);
    along({beside.left() - kGap - size.width(), beside.top()}, {0, kStep}, down);
    along({beside.left(), beside.bottom() + 1 + kGap}, {kStep, 0}, across);
    along({beside.left(), beside.top() - kGap - size.height()}, {kStep, 0}, across);

    QPoint best = OnScreen(places.front(), size, screen);
    // What a place covers: of the main window first, then of the others; the first place that
    // covers least wins.
    std::pair<long long, long long> least{std::numeric_limits<long long>::max(), 0};
    for (const QPoint& p : places) {
        const QPoint at = OnScreen(p, size, screen);
        const QRect r(at, size);
        long long others = 0;
        for (const QRect& other : open)
            others += Area(r.intersected(other));
        const std::pair<long long, long long> covers{Area(r.intersected(beside)), others};
        if (covers < least) {
            least = covers;
            best = at;
        }
        // Nothing can cover less than this, so later places need no look.
        if (covers == std::pair<long long, long long>{0, 0})
            break;
    }
    return best;
}

} // namespace probe
