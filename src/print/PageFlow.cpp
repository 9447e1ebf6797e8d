/*
 * Collects lines of text and images at their places on one long strip and spreads them over pages
 * only when layOut runs, so items may be placed in any order. bottom and roomOf measure what has
 * been placed; layOut uses roomOf to tell the canvas how wide a text may be.
 */
#include "PageFlow.h"

#include <algorithm>
#include <numeric>

namespace print
{

void PageFlow::textOut(int x, int y, const QString& text)
{
    if (text.isEmpty())
        return;
    items_.push_back({x, y, LinePitch, text, {}});
}

void PageFlow::draw(int x, int y, const QImage& image)
{
    if (image.isNull())
        return;
    items_.push_back({x, y, image.height(), {}, image});
}

int PageFlow::bottom(std::size_t first) const
{
    int lowest = 0;
    for (std::size_t i = first; i < items_.size(); ++i)
        lowest = std::max(lowest, items_[i].y + items_[i].height);
    return lowest;
}

void PageFlow::layOut(PageCanvas& canvas) const
{
    std::vector<std::size_t> order(items_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Items with equal y keep the order in which they were placed, so a later one is drawn over an
    // earlier one.
    std::stable_sort(order.begin(), order.end(),
                     [this](std::size_t a, std::size_t b) { return items_[a].y < items_[b].y; });

    const int pageHeight = canvas.pageHeight();
    int pageTop = 0; // the strip's height at the top of the current page
    for (const std::size_t index : order) {
        const Item& item = items_[index];
        // An item taller than a page starts one of its own and runs off it, as it would
        // anyway.
        if (item.y + item.height - pageTop > pageHeight && item.y > pageTop) {
            canvas.newPage();
            // With pages 3000 units high, a line at 2980 would end at 3020, so it opens a page at
            // 0 and a line at 3020 follows at 40.
            pageTop = item.y;
        }
        if (item.image.isNull())
            canvas.textOut(item.x, item.y - pageTop, item.text, roomOf(index));
        else
            canvas.draw(item.x, item.y - pageTop, item.image);
    }
}

int PageFlow::roomOf(std::size_t index) const
{
    const Item& item = items_[index];
    int nearest = 0;
    for (const Item& other : items_) {
        const bool sameLine = other.y < item.y + item.height && item.y < other.y + other.height;
        if (sameLine && other.x > item.x && (nearest == 0 || other.x < nearest))
            nearest = other.x;
    }
    // At least 1, since 0 means no neighbour: x 100 and 400 give 290, x 100 and 105 give 1.
    return nearest == 0 ? 0 : std::max(1, nearest - item.x - Gap);
}

} // namespace print
