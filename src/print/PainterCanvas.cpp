#include "PainterCanvas.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPen>
#include <QPrinter>
#include <algorithm>
#include <cmath>

namespace print
{

namespace
{

// The pages the print dialog was asked for; empty for all of them.
QPageRanges pagesAsked(const QPagedPaintDevice& device)
{
    const auto* printer = dynamic_cast<const QPrinter*>(&device);
    if (printer && printer->printRange() != QPrinter::PageRange)
        return {};
    return device.pageRanges();
}

} // namespace

PainterCanvas::PainterCanvas(QPagedPaintDevice& device)
    : device_(device), font_(cardFont()), pagesAsked_(pagesAsked(device))
{
    // The device's first page is the first of the card's pages that is printed.
    onDevicePage_ = asked(page_);
    started_ = painter_.begin(&device_);
    if (started_)
        setUpPage();
}

PainterCanvas::~PainterCanvas()
{
    if (painter_.isActive())
        painter_.end();
}

QFont PainterCanvas::cardFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // A pixel size is a size in the painter's units, so the text scales with the page.
    for (int size = LinePitch; size > 8; --size) {
        font.setPixelSize(size);
        if (QFontMetricsF(font).height() <= LinePitch)
            break;
    }
    return font;
}

void PainterCanvas::setUpPage()
{
    // The device counts its own dots; the card counts UnitsPerInch to the inch.
    const qreal scaleX = qreal(device_.logicalDpiX()) / UnitsPerInch;
    const qreal scaleY = qreal(device_.logicalDpiY()) / UnitsPerInch;
    painter_.resetTransform();
    painter_.scale(scaleX, scaleY);
    painter_.setFont(font_);
    // Ruled lines a sixth of a millimetre wide; text takes only the colour.
    painter_.setPen(QPen(Qt::black, 2));
    ascent_ = QFontMetricsF(font_).ascent();
    pageHeight_ = static_cast<int>(device_.height() / scaleY);
    pageWidth_ = static_cast<int>(device_.width() / scaleX);
}

int PainterCanvas::textWidth(const QString& text) const
{
    return static_cast<int>(std::ceil(QFontMetricsF(font_).horizontalAdvance(text)));
}

bool PainterCanvas::asked(int page) const
{
    return pagesAsked_.isEmpty() || pagesAsked_.contains(page);
}

void PainterCanvas::textOut(int x, int y, const QString& text, int room)
{
    if (!started_ || text.isEmpty() || !asked(page_))
        return;
    // The painter writes on the baseline; the card places text by its top-left corner.
    const qreal width = QFontMetricsF(font_).horizontalAdvance(text);
    // With nothing to its right, a line has the room up to the page's right edge.
    if (room <= 0)
        room = pageWidth_ - x;
    if (room <= 0 || width <= room) {
        painter_.drawText(QPointF(x, y + ascent_), text);
        return;
    }
    // Narrower rather than over its neighbour; whole, even where that is not enough.
    painter_.save();
    painter_.translate(x, y + ascent_);
    painter_.scale(std::max(NarrowestText, room / width), 1.0);
    painter_.drawText(QPointF(0, 0), text);
    painter_.restore();
}

void PainterCanvas::draw(int x, int y, const QImage& image, QSize size)
{
    if (!started_ || image.isNull() || !asked(page_))
        return;
    // A picture drawn smaller than it is keeps its detail on a printer that has the dots.
    painter_.save();
    painter_.setRenderHint(QPainter::SmoothPixmapTransform);
    painter_.drawImage(QRectF(x, y, size.width(), size.height()), image);
    painter_.restore();
}

void PainterCanvas::line(int x1, int y1, int x2, int y2)
{
    if (!started_ || !asked(page_))
        return;
    painter_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void PainterCanvas::newPage()
{
    if (!started_)
        return;
    // Only the pages asked for go to the device, one after the other.
    if (!asked(++page_))
        return;
    if (onDevicePage_) {
        if (!device_.newPage())
            failed_ = true;
        setUpPage();
    }
    onDevicePage_ = true;
}

bool PainterCanvas::finish()
{
    if (!started_)
        return false;
    const bool ended = painter_.end();
    return ended && !failed_;
}

} // namespace print
