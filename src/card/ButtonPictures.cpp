/*
 * Paints three small icons from vector shapes: each public function passes a lambda to drawn,
 * which runs it with an antialiased painter on a transparent 16-pixel pixmap and wraps the result
 * in an icon.
 */
#include "ButtonPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace card
{
namespace
{

constexpr int Side = 16;

QIcon drawn(const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(Side, Side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    // Painting has to be finished before the icon takes its copy of the pixmap.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QIcon editPicture()
{
    return drawn([](QPainter& p) {
        // A pencil lying from the bottom left to the top right.
        p.translate(Side / 2.0, Side / 2.0);
        // Turns the x axis up to the right around the centre; the tip at (-8, 0) lands near (2.3,
        // 13.7).
        p.rotate(-45);
        const QRectF body(-5.0, -2.5, 10.0, 5.0);
        p.setPen(QPen(QColor(90, 60, 0), 1.0));
        p.setBrush(QColor(240, 190, 40));
        p.drawRect(body);
        p.setBrush(QColor(230, 120, 120));
        p.drawRect(QRectF(5.0, -2.5, 2.0, 5.0));
        QPainterPath tip;
        tip.moveTo(-5.0, -2.5);
        tip.lineTo(-8.0, 0.0);
        tip.lineTo(-5.0, 2.5);
        tip.closeSubpath();
        p.setBrush(QColor(245, 225, 180));
        p.drawPath(tip);
    });
}

QIcon cancelPicture()
{
    return drawn([](QPainter& p) {
        p.setPen(QPen(QColor(200, 30, 30), 3.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    });
}

QIcon addPicture()
{
    return drawn([](QPainter& p) {
        // Round caps add 1.5 at each end, so bars from 2.5 to 13.5 cover 1 to 15.
        p.setPen(QPen(QColor(20, 140, 40), 3.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8.0, 2.5), QPointF(8.0, 13.5));
        p.drawLine(QPointF(2.5, 8.0), QPointF(13.5, 8.0));
    });
}

} // namespace card
