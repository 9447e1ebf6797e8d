// Build tool: draws the program's pictures at the sizes its buttons and its window icon use,
// so that showing a window reads finished images instead of parsing and drawing vectors.
//   kartoteka-render-pictures OUTPUT_DIRECTORY SIDE[,SIDE...] DRAWING.svg...
// writes OUTPUT_DIRECTORY/SIDE/NAME.png for every drawing and side, drawn as Qt's vector icon
// engine draws them.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs("usage: kartoteka-render-pictures OUTPUT_DIRECTORY SIDE[,SIDE...] "
                   "DRAWING.svg...\n",
                   stderr);
        return 2;
    }
    // Drawing shapes into an image needs no display, no fonts and no application object.
    const QString output = QString::fromLocal8Bit(argv[1]);
    QList<int> sides;
    for (const QString& side : QString::fromLocal8Bit(argv[2]).split(QLatin1Char(','))) {
        bool number = false;
        sides << side.toInt(&number);
        if (!number || sides.last() <= 0) {
            std::fprintf(stderr, "kartoteka-render-pictures: not a size: %s\n", qPrintable(side));
            return 2;
        }
    }
    for (int i = 3; i < argc; ++i) {
        const QString drawing = QString::fromLocal8Bit(argv[i]);
        QSvgRenderer renderer(drawing);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "kartoteka-render-pictures: cannot read %s\n",
                         qPrintable(drawing));
            return 1;
        }
        for (int side : sides) {
            QSize size = renderer.defaultSize();
            size.scale(side, side, Qt::KeepAspectRatio);
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();
            const QString directory = output + QLatin1Char('/') + QString::number(side);
            const QString file =
                directory + QLatin1Char('/') + QFileInfo(drawing).completeBaseName() + ".png";
            if (!QDir().mkpath(directory) || !image.save(file, "PNG")) {
                std::fprintf(stderr, "kartoteka-render-pictures: cannot write %s\n",
                             qPrintable(file));
                return 1;
            }
        }
    }
    return 0;
}
