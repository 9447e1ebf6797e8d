#pragma once

#include "PageCanvas.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <cstddef>
#include <vector>

namespace print
{

// A printout as one long strip, in units from the top of its first page, laid out onto pages
// once it is complete. What would run past the bottom of a page continues at the top of the
// next one at the same horizontal position: a break falls between lines, never through one,
// and the distances between the lines that follow it stay as placed. The items of a record
// kept together go onto the next page together when they do not all fit on this one.
class PageFlow
{
public:
    enum class Kind { Text, Image, Line };
    struct Item {
        Kind kind = Kind::Text;
        int x = 0;
        int y = 0;
        int height = 0;
        QString text; // a line of text
        QImage image; // an image, drawn at `size`
        QSize size;
        int x2 = 0; // a ruled line's other end
        int y2 = 0;
        int record = -1; // the record kept together it belongs to, -1 for none
    };

    // A line of text; an empty text places nothing.
    void textOut(int x, int y, const QString& text);
    // An image at its natural size, or scaled to `size`; a null image places nothing.
    void draw(int x, int y, const QImage& image);
    void draw(int x, int y, const QImage& image, QSize size);
    // A ruled line.
    void line(int x1, int y1, int x2, int y2);

    // What is placed from beginRecord() to endRecord() goes onto one page, as far as a page
    // holds it; resumeRecord() adds to a record begun before.
    int beginRecord();
    void resumeRecord(int record) { openRecord_ = record; }
    void endRecord() { openRecord_ = -1; }
    // Keeps two records on one page: where one moves to the next page, the other goes too.
    void joinRecords(int record, int other);

    const std::vector<Item>& items() const { return items_; }
    std::size_t size() const { return items_.size(); }
    // Just below the lowest of the items placed from `first` on; 0 when there are none.
    int bottom(std::size_t first = 0) const;

    // Where on the strip each page begins, the first at 0, for pages `pageHeight` high.
    std::vector<int> pageTops(int pageHeight) const;
    // Whether an item from `y` to `y + height` would begin a page after the last one that
    // what is placed so far takes.
    bool wouldStartAPage(int y, int height, int pageHeight) const;

    // Draws every item on `canvas`, starting a new page where pageTops() has one.
    void layOut(PageCanvas& canvas) const;

    // Room a text item has before the nearest item to its right that shares its line, less a
    // small gap; 0 when nothing stands to its right.
    int roomOf(std::size_t index) const;
    // Half a millimetre: a date that fills its column still ends clear of the next one.
    static constexpr int Gap = 5;

private:
    std::vector<std::size_t> inStripOrder() const;
    int top(const Item& item) const;
    int bottomOf(const Item& item) const;

    std::vector<Item> items_;
    int records_ = 0;
    std::vector<int> joinedTo_; // for each record, the record it goes with; itself if none
    int joined(int record) const;
    int openRecord_ = -1;
};

} // namespace print
