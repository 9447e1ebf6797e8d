/*
 * Items pile up on one tall strip, each stamped with the record open at the time. pageTops() walks
 * them by top edge to find the page breaks, pulling a break up where it would cut a record.
 * layOut() draws by those breaks, and wouldStartAPage() tests a position against the last of them.
 * Breaks are worked out afresh on each call, so they follow whatever has been placed or joined by
 * then.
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
    Item item;
    item.x = x;
    item.y = y;
    item.height = LinePitch;
    item.text = text;
    item.record = openRecord_;
    items_.push_back(std::move(item));
}

void PageFlow::draw(int x, int y, const QImage& image)
{
    draw(x, y, image, image.size());
}

void PageFlow::draw(int x, int y, const QImage& image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return;
    Item item;
    item.kind = Kind::Image;
    item.x = x;
    item.y = y;
    item.height = size.height();
    item.image = image;
    item.size = size;
    item.record = openRecord_;
    items_.push_back(std::move(item));
}

void PageFlow::line(int x1, int y1, int x2, int y2)
{
    // The height stays 0: top() and bottomOf() take a ruled line's extent from its two ends, which
    // may come in either order.
    Item item;
    item.kind = Kind::Line;
    item.x = x1;
    item.y = y1;
    item.x2 = x2;
    item.y2 = y2;
    item.record = openRecord_;
    items_.push_back(std::move(item));
}

int PageFlow::beginRecord()
{
    // The number indexes joinedTo_, so the two grow together. Records do not nest: beginning one
    // while another is open switches to the new one.
    openRecord_ = records_++;
    joinedTo_.push_back(openRecord_);
    return openRecord_;
}

int PageFlow::joined(int record) const
{
    // This ends because joinRecords() links a group's head only to itself or to a lower number.
    // Joining 2 with 1 and then 2 with 0 leaves links 2 to 1 and 1 to 0, so record 2 gives 0.
    while (joinedTo_[static_cast<std::size_t>(record)] != record)
        record = joinedTo_[static_cast<std::size_t>(record)];
    return record;
}

void PageFlow::joinRecords(int record, int other)
{
    if (record < 0 || other < 0)
        return;
    const int a = joined(record);
    const int b = joined(other);
    joinedTo_[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
}

int PageFlow::top(const Item& item) const
{
    return item.kind == Kind::Line ? std::min(item.y, item.y2) : item.y;
}

int PageFlow::bottomOf(const Item& item) const
{
    return item.kind == Kind::Line ? std::max(item.y, item.y2) : item.y + item.height;
}

int PageFlow::bottom(std::size_t first) const
{
    int lowest = 0;
    for (std::size_t i = first; i < items_.size(); ++i)
        lowest = std::max(lowest, bottomOf(items_[i]));
    return lowest;
}

std::vector<std::size_t> PageFlow::inStripOrder() const
{
    std::vector<std::size_t> order(items_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so items with equal tops are drawn in the order they were placed.
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return top(items_[a]) < top(items_[b]);
    });
    return order;
}

std::vector<int> PageFlow::pageTops(int pageHeight) const
{
    // Each record's first and last line on the strip.
    struct Extent {
        int first = 0;
        int last = 0;
        bool seen = false;
    };
    std::vector<Extent> records(static_cast<std::size_t>(records_));
    for (const Item& item : items_) {
        if (item.record < 0)
            continue;
        // Joined records share one extent, kept under the group's lowest number; the other
        // members' entries stay unseen.
        Extent& extent = records[static_cast<std::size_t>(joined(item.record))];
        const int y = top(item);
        extent.first = extent.seen ? std::min(extent.first, y) : y;
        extent.last = extent.seen ? std::max(extent.last, y) : y;
        extent.seen = true;
    }

    const std::vector<std::size_t> order = inStripOrder();
    std::vector<int> tops{0};
    int pageTop = 0;
    std::size_t next = 0;
    while (next < order.size()) {
        // The first item that runs past the bottom of this page; an item taller than a page
        // at the page's top stays on it and runs off it, as it would anyway.
        std::size_t over = next;
        while (over < order.size()) {
            const Item& item = items_[order[over]];
            if (top(item) > pageTop && bottomOf(item) - pageTop > pageHeight)
                break;
            ++over;
        }
        if (over == order.size())
            break;
        int pageBreak = top(items_[order[over]]);
        // A record the break would cut goes whole onto the next page, unless it begins at the
        // top of this one: then no page holds it.
        for (bool moved = true; moved;) {
            // A break pulled up may now cut another record, so all are checked again until none
            // moves it. With pages 100 high and text at 0, 40 and 80, the last ends at 120 and the
            // break falls at 80; if the lines at 40 and 80 are one record, it moves to 40.
            moved = false;
            for (const Extent& extent : records) {
                if (extent.seen && extent.first < pageBreak && pageBreak <= extent.last &&
                    extent.first > pageTop) {
                    pageBreak = extent.first;
                    moved = true;
                }
            }
        }
        // The break lies past pageTop, as both the overflowing item and any record start chosen
        // must, so each round moves on and the loop ends.
        tops.push_back(pageBreak);
        pageTop = pageBreak;
        while (next < order.size() && top(items_[order[next]]) < pageBreak)
            ++next;
    }
    return tops;
}

bool PageFlow::wouldStartAPage(int y, int height, int pageHeight) const
{
    const int lastTop = pageTops(pageHeight).back();
    return y > lastTop && y + height - lastTop > pageHeight;
}

void PageFlow::layOut(PageCanvas& canvas) const
{
    const std::vector<int> tops = pageTops(canvas.pageHeight());
    std::size_t page = 0;
    // Strip order is needed because the canvas only moves forward to fresh pages.
    for (const std::size_t index : inStripOrder()) {
        const Item& item = items_[index];
        while (page + 1 < tops.size() && top(item) >= tops[page + 1]) {
            canvas.newPage();
            ++page;
        }
        const int pageTop = tops[page];
        switch (item.kind) {
        case Kind::Text:
            canvas.textOut(item.x, item.y - pageTop, item.text, roomOf(index));
            break;
        case Kind::Image:
            canvas.draw(item.x, item.y - pageTop, item.image, item.size);
            break;
        case Kind::Line:
            canvas.line(item.x, item.y - pageTop, item.x2, item.y2 - pageTop);
            break;
        }
    }
}

int PageFlow::roomOf(std::size_t index) const
{
    const Item& item = items_[index];
    int nearest = 0;
    for (const Item& other : items_) {
        const int otherX = other.kind == Kind::Line ? std::min(other.x, other.x2) : other.x;
        // Touching edges do not count: text at y 0 ends at 40 and shares no line with text at 40.
        const bool sameLine = top(other) < item.y + item.height && item.y < bottomOf(other);
        if (sameLine && otherX > item.x && (nearest == 0 || otherX < nearest))
            nearest = otherX;
    }
    // At least 1, because 0 means nothing stands to the right. Text at 100 with a neighbour at 300
    // gets 195.
    return nearest == 0 ? 0 : std::max(1, nearest - item.x - Gap);
}

} // namespace print
