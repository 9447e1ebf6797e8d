/*
 * Paints the tool-bar pictures as vector shapes and packs them into icons. toolIcon has render
 * make a picture at scale 1 and 2; render prepares a scaled painter and passes it to draw, which
 * picks the drawing function; greyed derives the disabled image from the finished normal one. The
 * drawing functions share nothing but the painter, whose pen and brush stay set from one shape to
 * the next. Later shapes cover earlier ones, so the order of the calls is part of each picture.
 */
#include "ToolIcons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace
{

// Every picture is drawn on a 24 x 24 grid with the same outline and palette.
const QColor outline(0x30, 0x30, 0x30);
// The colours below are shared, so a change shows in several pictures: green, for one, fills the
// Add badge, the Exit arrow and the printer's lamp.
const QColor paper(0xfb, 0xfb, 0xf4);
const QColor ink(0x5a, 0x6e, 0x8c);
const QColor green(0x2e, 0x9d, 0x3e);
const QColor red(0xd0, 0x33, 0x2b);
const QColor yellow(0xf2, 0xc2, 0x2e);
const QColor blue(0x2f, 0x6d, 0xb8);
const QColor brown(0x9a, 0x62, 0x2e);
const QColor grey(0x9a, 0xa1, 0xa8);

// The width is in grid units and grows with the painter's scale: the usual 1.2 becomes 2.4 pixels
// in the double-size image.
QPen outlinePen(qreal width = 1.2)
{
    return QPen(outline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A card with a few lines of text: the personal card the data commands act on.
void drawCard(QPainter& p)
{
    p.setPen(outlinePen());
    p.setBrush(paper);
    // Edges at half coordinates run through pixel centres at scale 1, which keeps the antialiased
    // outline crisp.
    p.drawRoundedRect(QRectF(3.5, 2.5, 13, 18), 1.5, 1.5);
    p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::FlatCap));
    for (qreal y : {7.0, 10.5, 14.0})
        p.drawLine(QPointF(6, y), QPointF(14, y));
}

// A round badge in the lower right corner carrying a sign.
void drawBadge(QPainter& p, const QColor& colour)
{
    p.setPen(outlinePen());
    p.setBrush(colour);
    p.drawEllipse(QPointF(17, 17), 5.5, 5.5);
    // Left set for the caller, which draws its white sign straight after this call; a sign of
    // another width has to set its own pen.
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
}

void drawAdd(QPainter& p)
{
    drawCard(p);
    drawBadge(p, green);
    // The plus is centred on the badge's centre (17, 17). Its arms of 3 and the round cap of 1
    // reach 4, inside the radius of 5.5.
    p.drawLine(QPointF(17, 14), QPointF(17, 20));
    p.drawLine(QPointF(14, 17), QPointF(20, 17));
}

void drawEdit(QPainter& p)
{
    drawCard(p);
    // A pencil across the card, tip at the lower left.
    p.save();
    // The pencil is described lying along the x axis around (0, 0). The negative angle turns that
    // axis up to the right, so the tip at (-7.5, 0) lands near (8.7, 19.3).
    p.translate(14, 14);
    p.rotate(-45);
    p.setPen(outlinePen());
    p.setBrush(yellow);
    p.drawRect(QRectF(-3, -2.5, 12, 5));
    p.setBrush(QColor(0xe8, 0x9a, 0x9a));
    p.drawRect(QRectF(9, -2.5, 2.5, 5));
    QPainterPath tip;
    tip.moveTo(-3, -2.5);
    tip.lineTo(-7.5, 0);
    tip.lineTo(-3, 2.5);
    tip.closeSubpath();
    p.setBrush(QColor(0xf0, 0xd9, 0xb0));
    p.drawPath(tip);
    // Brings back the upright grid along with the earlier pen and brush.
    p.restore();
}

void drawDelete(QPainter& p)
{
    drawCard(p);
    drawBadge(p, red);
    // Each arm goes 2.2 along both axes, about 3.1 on the diagonal, so the cross looks as large as
    // the plus of drawAdd.
    p.drawLine(QPointF(14.8, 14.8), QPointF(19.2, 19.2));
    p.drawLine(QPointF(19.2, 14.8), QPointF(14.8, 19.2));
}

void drawExit(QPainter& p)
{
    // An open door with an arrow leading out.
    p.setPen(outlinePen());
    p.setBrush(QColor(0xe4, 0xe4, 0xe0));
    p.drawRect(QRectF(3.5, 2.5, 11, 19));
    p.setBrush(brown);
    QPainterPath door;
    // The hinge side lies on the frame's left edge; the free side is set lower, ending at 23
    // against the frame's 21.5, which makes the door seem to swing towards the viewer.
    door.moveTo(3.5, 2.5);
    door.lineTo(10.5, 4.5);
    door.lineTo(10.5, 23);
    door.lineTo(3.5, 21.5);
    door.closeSubpath();
    p.drawPath(door);
    p.setBrush(yellow);
    p.drawEllipse(QPointF(9, 13), 0.9, 0.9);
    QPainterPath arrow;
    arrow.moveTo(12, 10.5);
    arrow.lineTo(17, 10.5);
    arrow.lineTo(17, 7.5);
    arrow.lineTo(22, 12.5);
    arrow.lineTo(17, 17.5);
    arrow.lineTo(17, 14.5);
    arrow.lineTo(12, 14.5);
    arrow.closeSubpath();
    p.setBrush(green);
    p.drawPath(arrow);
}

void drawEducation(QPainter& p)
{
    // A square academic cap with its tassel.
    p.setPen(outlinePen());
    p.setBrush(QColor(0x2b, 0x3a, 0x67));
    QPainterPath cap;
    cap.moveTo(7, 12);
    cap.lineTo(7, 17);
    cap.cubicTo(9, 19.5, 15, 19.5, 17, 17);
    cap.lineTo(17, 12);
    cap.closeSubpath();
    p.drawPath(cap);
    // The board comes after the crown so that it hides the middle of the crown's straight top
    // edge.
    QPainterPath board;
    board.moveTo(12, 4);
    board.lineTo(22.5, 9);
    board.lineTo(12, 14);
    board.lineTo(1.5, 9);
    board.closeSubpath();
    p.setBrush(QColor(0x3b, 0x52, 0x8f));
    p.drawPath(board);
    p.setPen(QPen(yellow, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 9), QPointF(19.5, 11.5));
    p.drawLine(QPointF(19.5, 11.5), QPointF(19.5, 17));
    p.setPen(outlinePen(0.8));
    p.setBrush(yellow);
    p.drawEllipse(QPointF(19.5, 18), 1.3, 1.3);
}

void drawInstitution(QPainter& p)
{
    // A building with a pediment and columns.
    p.setPen(outlinePen());
    p.setBrush(QColor(0xd8, 0xd4, 0xc8));
    QPainterPath roof;
    roof.moveTo(2, 8.5);
    roof.lineTo(12, 2.5);
    roof.lineTo(22, 8.5);
    roof.closeSubpath();
    p.drawPath(roof);
    p.drawRect(QRectF(3, 19, 18, 2.5));
    p.drawRect(QRectF(3.5, 8.5, 17, 2));
    p.setBrush(paper);
    // Each column spans x - 1 to x + 1.5, so the first covers 4 to 6.5. A height of 8.5 from 10.5
    // fills the gap between the beam and the base at 19.
    for (qreal x : {5.0, 9.5, 14.0, 18.5})
        p.drawRect(QRectF(x - 1, 10.5, 2.5, 8.5));
}

void drawNationality(QPainter& p)
{
    // A globe with its meridians and parallels.
    p.setPen(outlinePen());
    p.setBrush(QColor(0x6f, 0xb3, 0xe6));
    const QPointF centre(12, 12);
    p.drawEllipse(centre, 9.5, 9.5);
    // Without this the narrow ellipse, which serves as two meridians, would be filled over the
    // globe.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x1d, 0x4f, 0x8a), 1));
    p.drawEllipse(centre, 4.2, 9.5);
    p.drawLine(QPointF(12, 2.5), QPointF(12, 21.5));
    p.drawLine(QPointF(2.5, 12), QPointF(21.5, 12));
    // At 4.5 from the centre the globe is about 8.4 wide to each side, so lines reaching 8 end
    // just inside its edge.
    p.drawLine(QPointF(4, 7.5), QPointF(20, 7.5));
    p.drawLine(QPointF(4, 16.5), QPointF(20, 16.5));
}

void drawPost(QPainter& p)
{
    // A briefcase.
    p.setPen(outlinePen());
    p.setBrush(Qt::NoBrush);
    // The handle goes down to 7.5 and the case starts at 7, so the case, drawn next, covers the
    // handle's lower edge.
    p.drawRoundedRect(QRectF(8.5, 3.5, 7, 4), 1.2, 1.2);
    p.setBrush(brown);
    p.drawRoundedRect(QRectF(2.5, 7, 19, 13.5), 2, 2);
    p.setPen(QPen(outline, 1));
    p.drawLine(QPointF(2.5, 12.5), QPointF(21.5, 12.5));
    p.setBrush(yellow);
    p.drawRect(QRectF(10.5, 11, 3, 3));
}

void drawQualification(QPainter& p)
{
    // A diploma with a seal and ribbons.
    p.setPen(outlinePen());
    p.setBrush(paper);
    p.drawRect(QRectF(2.5, 4.5, 19, 13));
    p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(5, 8), QPointF(19, 8));
    p.drawLine(QPointF(5, 11), QPointF(13, 11));
    p.setPen(outlinePen(1));
    p.setBrush(red);
    // The ribbons start at 16, above the seal's lower edge at 17.5, and are drawn first so that
    // the seal hides their upper end.
    QPainterPath ribbons;
    ribbons.moveTo(15, 16);
    ribbons.lineTo(14, 22);
    ribbons.lineTo(16, 20.5);
    ribbons.lineTo(17.5, 22);
    ribbons.lineTo(17.5, 16);
    ribbons.closeSubpath();
    p.drawPath(ribbons);
    p.setBrush(yellow);
    p.drawEllipse(QPointF(16.3, 14.5), 3, 3);
}

void drawSpeciality(QPainter& p)
{
    // A gear wheel.
    const QPointF centre(12, 12);
    QPainterPath wheel;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        // Two steps make one tooth: i / 2 is its number, an even i its leading side and an odd i
        // its trailing side. For i = 2 the tooth's middle is at 2π/8, about 0.785 rad, and its
        // outer corner at 0.505. The smaller outer offset narrows the tooth towards its top.
        const qreal outerAngle = (i / 2) * 2 * M_PI / teeth + (i % 2 ? 0.28 : -0.28);
        const qreal innerAngle = (i / 2) * 2 * M_PI / teeth + (i % 2 ? 0.45 : -0.45);
        const QPointF outer = centre + QPointF(std::cos(outerAngle), std::sin(outerAngle)) * 10;
        const QPointF inner = centre + QPointF(std::cos(innerAngle), std::sin(innerAngle)) * 7.2;
        // The leading side runs from the rim outwards and the trailing side back inwards, so the
        // corners follow one another around the wheel. The very first point has to open the path.
        if (i % 2 == 0) {
            if (i == 0)
                wheel.moveTo(inner);
            else
                wheel.lineTo(inner);
            wheel.lineTo(outer);
        } else {
            wheel.lineTo(outer);
            wheel.lineTo(inner);
        }
    }
    wheel.closeSubpath();
    wheel.addEllipse(centre, 3, 3);
    // The hub circle lies inside the wheel's outline, so its points are enclosed twice and stay
    // unpainted: the hole is transparent.
    wheel.setFillRule(Qt::OddEvenFill);
    p.setPen(outlinePen());
    p.setBrush(grey);
    p.drawPath(wheel);
}

void drawEnterprise(QPainter& p)
{
    // A river steamer on the water.
    p.setPen(outlinePen());
    p.setBrush(QColor(0xe8, 0xe4, 0xd8));
    p.drawRect(QRectF(7, 9, 10, 4.5));
    p.setBrush(red);
    p.drawRect(QRectF(10.5, 3.5, 3, 5.5));
    QPainterPath hull;
    hull.moveTo(1.5, 13.5);
    hull.lineTo(22.5, 13.5);
    hull.lineTo(19.5, 18.5);
    hull.lineTo(4, 18.5);
    hull.closeSubpath();
    p.setBrush(QColor(0x24, 0x3e, 0x6b));
    p.drawPath(hull);
    p.setPen(QPen(blue, 1.4, Qt::SolidLine, Qt::RoundCap));
    // The wave is an open path, and a brush left from the hull would fill the area under its arcs.
    p.setBrush(Qt::NoBrush);
    QPainterPath wave;
    wave.moveTo(1.5, 21.5);
    // Each arc starts where the last one ended: the first runs from 1.5 to 6.75, the second to
    // 12.25. The control point 2 above the ends lifts the middle of the arc by 1.
    for (int i = 0; i < 4; ++i)
        wave.quadTo(QPointF(4 + i * 5.5, 19.5), QPointF(6.75 + i * 5.5, 21.5));
    p.drawPath(wave);
}

void drawSearch(QPainter& p)
{
    // A magnifying glass.
    p.setPen(QPen(brown, 3.5, Qt::SolidLine, Qt::RoundCap));
    // The handle goes first so that the lens covers its rounded upper end.
    p.drawLine(QPointF(14.5, 14.5), QPointF(20.5, 20.5));
    p.setPen(outlinePen(1.6));
    p.setBrush(QColor(0xcf, 0xe8, 0xf7));
    p.drawEllipse(QPointF(9.5, 9.5), 6.5, 6.5);
    p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock; this glint
    // runs from 100 to 170 degrees, at the upper left of the lens.
    p.drawArc(QRectF(5.5, 5.5, 8, 8), 100 * 16, 70 * 16);
}

void drawPrinter(QPainter& p)
{
    p.setPen(outlinePen());
    p.setBrush(paper);
    p.drawRect(QRectF(6.5, 2.5, 11, 7));
    p.setBrush(QColor(0xc8, 0xcc, 0xd0));
    p.drawRoundedRect(QRectF(2.5, 9, 19, 8.5), 1.5, 1.5);
    // The printed sheet is drawn over the body, while the blank one above was drawn before it and
    // seems to stand behind.
    p.setBrush(paper);
    p.drawRect(QRectF(6.5, 14.5, 11, 7));
    p.setPen(QPen(ink, 1.1, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(8.5, 17.5), QPointF(15.5, 17.5));
    p.drawLine(QPointF(8.5, 19.5), QPointF(13.5, 19.5));
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    p.drawEllipse(QPointF(18.5, 11.7), 1, 1);
}

void drawPrintSetup(QPainter& p)
{
    drawPrinter(p);
    // A badge with two sliders: the printer's settings.
    drawBadge(p, blue);
    // Replaces the badge's pen of 2 with a thinner one, so that two slider tracks only 3 apart
    // stay distinct.
    p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(14, 15.5), QPointF(20, 15.5));
    p.drawLine(QPointF(14, 18.5), QPointF(20, 18.5));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(18, 15.5), 1.5, 1.5);
    p.drawEllipse(QPointF(15.8, 18.5), 1.5, 1.5);
}

void draw(QPainter& p, ToolPicture picture)
{
    // There is no default case: a value outside the enumerators draws nothing and leaves the image
    // transparent.
    switch (picture) {
    case ToolPicture::Add:
        return drawAdd(p);
    case ToolPicture::Edit:
        return drawEdit(p);
    case ToolPicture::Delete:
        return drawDelete(p);
    case ToolPicture::Exit:
        return drawExit(p);
    case ToolPicture::Education:
        return drawEducation(p);
    case ToolPicture::Institution:
        return drawInstitution(p);
    case ToolPicture::Nationality:
        return drawNationality(p);
    case ToolPicture::Post:
        return drawPost(p);
    case ToolPicture::Qualification:
        return drawQualification(p);
    case ToolPicture::Speciality:
        return drawSpeciality(p);
    case ToolPicture::Enterprise:
        return drawEnterprise(p);
    case ToolPicture::Search:
        return drawSearch(p);
    case ToolPicture::PrintSetup:
        return drawPrintSetup(p);
    case ToolPicture::Print:
        return drawPrinter(p);
    }
}

QImage render(ToolPicture picture, int scale)
{
    const int side = toolIconSide * scale;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Lets the drawing functions keep to the 24-unit grid whatever the image's size in pixels.
    painter.scale(scale, scale);
    draw(painter, picture);
    painter.end();
    // Set only after painting: a painter opened on an image with this ratio applies it itself, and
    // together with the scale above the picture would be enlarged twice.
    image.setDevicePixelRatio(scale);
    return image;
}

// The disabled look: the same picture in light grey, half transparent.
QImage greyed(const QImage& normal)
{
    // Colours must not be premultiplied by alpha here, or the soft edges would read as darker than
    // they are and the new levels could exceed their alpha.
    QImage image = normal.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]) / 2;
            // Squeezes the brightness into 110 to 210: white gives 210, the outline's 48 gives 110
            // + 18 = 128. Dark lines turn light but still stand out from the fills.
            const int level = 110 + qGray(line[x]) * 100 / 255;
            line[x] = qRgba(level, level, level, alpha);
        }
    }
    return image;
}

} // namespace

// Paints all four pixmaps anew on each call and needs a running QApplication, since it creates
// pixmaps.
QIcon toolIcon(ToolPicture picture)
{
    QIcon icon;
    // The images are 24 and 48 pixels wide but both count as 24 device-independent pixels, so Qt
    // can take the sharper one on a high-density screen.
    for (int scale : {1, 2}) {
        const QImage normal = render(picture, scale);
        icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(greyed(normal)), QIcon::Disabled);
    }
    return icon;
}
