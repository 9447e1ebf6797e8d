#pragma once

#include "PageCanvas.h"

#include <QImage>
#include <QString>
#include <cstddef>
#include <vector>

namespace print
{

// The card as one long strip, in units from the top of its first page, laid out onto pages
// once it is complete. What would run past the bottom of a page continues at the top of the
// next one at the same horizontal position: a break falls between lines, never through one,
// and the distances between the lines that follow it stay as placed.
class PageFlow
{
public:
    struct Item {
        int x = 0;
        int y = 0;
        int height = 0;
        QString text; // a line of text, or
        QImage image; // an image at one pixel to one unit
    };

    // A line of text; an empty text places nothing.
    void textOut(int x, int y, const QString& text);
    // An image at its natural size; a null image places nothing.
    void draw(int x, int y, const QImage& image);

    const std::vector<Item>& items() const { return items_; }
    std::size_t size() const { return items_.size(); }
    // Just below the lowest of the items placed from `first` on; 0 when there are none.
    int bottom(std::size_t first = 0) const;

    // Draws every item on `canvas`, starting a new page wherever the next item, in the
    // order of its height on the strip, would run past the bottom of the current one.
    void layOut(PageCanvas& canvas) const;

    // Room a text item has before the nearest item to its right that shares its line, less a
    // small gap; 0 when nothing stands to its right.
    int roomOf(std::size_t index) const;
    static constexpr int Gap = 10;

private:
    std::vector<Item> items_;
};

} // namespace print
