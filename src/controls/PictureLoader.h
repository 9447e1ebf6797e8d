#pragma once

#include <QImage>
#include <QString>

namespace controls
{

// A picture file loaded by its extension: .bmp and .ico through Qt's image readers, .wmf drawn
// by the kartoteka-wmf helper process. Used by the card dialog and by card printing.
struct LoadedPicture {
    QImage image; // null when loading failed
    // the graphics layer's message then, e.g. "Unknown picture file extension (.gif)"
    QString error;

    bool ok() const { return !image.isNull(); }
};

LoadedPicture loadPicture(const QString& fileName);

} // namespace controls
