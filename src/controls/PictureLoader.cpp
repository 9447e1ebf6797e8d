/*
 * Turns a file name into a picture, or into a null image with a message. The extension picks a
 * loader from a small table, the file is opened once and the loader receives it already open.
 * Bitmaps and icons are decoded in this process, while a metafile's bytes are read whole and
 * passed to renderMetafile().
 */
#include "PictureLoader.h"

#include "MetafileHelper.h"
#include "wmfhelper/protocol.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace controls
{

namespace
{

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
    // With detection off only the named format is tried, so a PNG renamed to .bmp is refused
    // instead of decoded.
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
        // The product is taken in 64 bits so that large sides cannot overflow an int. Of two
        // images with equal area the first is kept.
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
    // Checked before readAll(), so that an oversized file is never brought into memory.
    if (file.size() > WMF_HELPER_MAX_INPUT)
        return failure(QStringLiteral("Metafile is too large to be drawn"));
    return renderMetafile(file.readAll());
}

} // namespace

LoadedPicture loadPicture(const QString& fileName)
{
    // The kind follows from the extension alone, before the file is touched. The extension
    // keeps its dot, so that a name without one reports "()".
    const QString name = QFileInfo(fileName).fileName();
    // The last dot counts: "card.old.BMP" gives ".BMP", which is matched as ".bmp" but reported in
    // its own case.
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
