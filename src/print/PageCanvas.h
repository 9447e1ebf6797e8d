#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace print
{

// The printed card is laid out in dots of a 300-per-inch grid, whatever the device: its
// 40-unit line pitch is that of 10-point text at that density.
constexpr int UnitsPerInch = 300;
constexpr int LinePitch = 40;
// A line of text too wide for its room is drawn no narrower than this share of its natural
// width.
constexpr double NarrowestText = 0.45;

// The pages a card is printed on, one after the other. Coordinates are units from the
// top-left corner of the page's printable area, x to the right and y downwards.
class PageCanvas
{
public:
    virtual ~PageCanvas() = default;

    // Text with its top-left corner at the point, in the canvas's font, on one line. Where
    // it is wider than `room` (units up to the next thing on its line; 0: up to the page's
    // right edge), it is drawn narrower, as far as it stays readable.
    virtual void textOut(int x, int y, const QString& text, int room) = 0;
    // An image with its top-left corner at the point, scaled to `size` units.
    virtual void draw(int x, int y, const QImage& image, QSize size) = 0;
    // A ruled line from one point to the other.
    virtual void line(int x1, int y1, int x2, int y2) = 0;
    // Ends the current page; what follows goes on a fresh one.
    virtual void newPage() = 0;
    // Height of the printable area in units.
    virtual int pageHeight() const = 0;
    // Width of the printable area in units.
    virtual int pageWidth() const = 0;
    // Width of `text` on one line in the canvas's font, in units.
    virtual int textWidth(const QString& text) const = 0;
};

} // namespace print
