#include "PictureLoader.h"

#include "MetafileHelper.h"
#include "RegularFile.h"
#include "wmfhelper/protocol.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace controls
{

static_assert(pictureFileLimit <= WMF_HELPER_MAX_INPUT,
              "a metafile read whole is always one the helper takes");

namespace
{

LoadedPicture failure(const QString& message)
{
    LoadedPicture picture;
    picture.error = message;
    return picture;
}

LoadedPicture loadBitmap(const QByteArray& bytes)
{
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    QImageReader reader(&file, "bmp");
    reader.setAutoDetectImageFormat(false);
    LoadedPicture picture;
    picture.image = reader.read();
    return picture.ok() ? picture : failure(QStringLiteral("Bitmap image is not valid"));
}

// An icon file holds several images; the largest one is the picture.
LoadedPicture loadIcon(const QByteArray& bytes)
{
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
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

LoadedPicture loadMetafile(const QByteArray& bytes)
{
    return renderMetafile(bytes);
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
        LoadedPicture (*load)(const QByteArray&);
    } loaders[] = {{".bmp", loadBitmap}, {".ico", loadIcon}, {".wmf", loadMetafile}};
    for (const auto& loader : loaders) {
        if (kind != QLatin1String(loader.extension))
            continue;
        // Only a regular file of a bounded size is read, the same way for every kind.
        const RegularFileRead file = readRegularFile(fileName);
        if (!file.ok())
            return failure(file.error);
        return loader.load(file.bytes);
    }
    return failure(QStringLiteral("Unknown picture file extension (%1)").arg(extension));
}

} // namespace controls
