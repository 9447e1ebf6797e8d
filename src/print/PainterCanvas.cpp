#include "PainterCanvas.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <algorithm>
#include <cmath>

namespace print
{

PainterCanvas::PainterCanvas(QPagedPaintDevice& device) : device_(device), font_(cardFont())
{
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
    painter_.setPen(Qt::black);
    ascent_ = QFontMetricsF(font_).ascent();
    pageHeight_ = static_cast<int>(device_.height() / scaleY);
    pageWidth_ = static_cast<int>(device_.width() / scaleX);
}

int PainterCanvas::textWidth(const QString& text) const
{
    return static_cast<int>(std::ceil(QFontMetricsF(font_).horizontalAdvance(text)));
}

void PainterCanvas::textOut(int x, int y, const QString& text, int room)
{
    if (!started_ || text.isEmpty())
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

void PainterCanvas::draw(int x, int y, const QImage& image)
{
    if (!started_ || image.isNull())
        return;
    painter_.drawImage(QRectF(x, y, image.width(), image.height()), image);
}

void PainterCanvas::newPage()
{
    if (!started_)
        return;
    if (!device_.newPage())
        failed_ = true;
    setUpPage();
}

bool PainterCanvas::finish()
{
    if (!started_)
        return false;
    const bool ended = painter_.end();
    return ended && !failed_;
}

} // namespace print
