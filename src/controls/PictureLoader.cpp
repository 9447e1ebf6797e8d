#include "PictureLoader.h"

#include "wmf_render.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace controls
{

namespace
{

// A metafile declares its own size, which may be absurd; it is drawn no larger than this on
// its longer side, so that memory stays bounded.
constexpr int maxMetafileSide = 2000;

LoadedPicture failure(const QString& message)
{
    LoadedPicture picture;
    picture.error = message;
    return picture;
}

QString cannotOpen(const QString& fileName, const QFile& file)
{
    return QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString());
}

LoadedPicture loadBitmap(QFile& file)
{
    QImageReader reader(&file, "bmp");
    reader.setAutoDetectImageFormat(false);
    LoadedPicture picture;
    picture.image = reader.read();
    return picture.ok() ? picture : failure(QStringLiteral("Bitmap image is not valid"));
}

// An icon file holds several images; the largest one is the picture.
LoadedPicture loadIcon(QFile& file)
{
    QImageReader reader(&file, "ico");
    reader.setAutoDetectImageFormat(false);
    QImage largest;
    const int count = reader.imageCount();
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        if (image.isNull())
            continue;
        const qint64 area = qint64(image.width()) * image.height();
        if (largest.isNull() || area > qint64(largest.width()) * largest.height())
            largest = image;
    }
    if (largest.isNull())
        return failure(QStringLiteral("Icon image is not valid"));
    LoadedPicture picture;
    picture.image = largest;
    return picture;
}

LoadedPicture loadMetafile(QFile& file)
{
    const QByteArray data = file.readAll();
    wmf_render_image rendered{};
    const wmf_render_status status =
        wmf_render_memory(reinterpret_cast<const unsigned char*>(data.constData()),
                          static_cast<long>(data.size()), maxMetafileSide, &rendered);
    switch (status) {
    case WMF_RENDER_OK:
        break;
    case WMF_RENDER_NO_MEMORY:
        return failure(QStringLiteral("Out of memory while drawing the metafile"));
    case WMF_RENDER_FAILED:
        return failure(QStringLiteral("Metafile cannot be drawn"));
    case WMF_RENDER_NOT_METAFILE:
    default:
        return failure(QStringLiteral("Metafile is not valid"));
    }
    QImage view(reinterpret_cast<const uchar*>(rendered.pixels), rendered.width, rendered.height,
                rendered.width * 4, QImage::Format_ARGB32);
    LoadedPicture picture;
    picture.image = view.copy(); // the view does not own the pixels
    wmf_render_free(&rendered);
    if (picture.image.isNull())
        picture.error = QStringLiteral("Out of memory while drawing the metafile");
    return picture;
}

} // namespace

LoadedPicture loadPicture(const QString& fileName)
{
    // The kind follows from the extension alone, before the file is touched. The extension
    // keeps its dot, so that a name without one reports "()".
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    const QString kind = extension.toLower();
    const struct {
        const char* extension;
        LoadedPicture (*load)(QFile&);
    } loaders[] = {{".bmp", loadBitmap}, {".ico", loadIcon}, {".wmf", loadMetafile}};
    for (const auto& loader : loaders) {
        if (kind != QLatin1String(loader.extension))
            continue;
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return failure(cannotOpen(fileName, file));
        return loader.load(file);
    }
    return failure(QStringLiteral("Unknown picture file extension (%1)").arg(extension));
}

} // namespace controls
