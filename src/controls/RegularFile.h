#pragma once

#include <QByteArray>
#include <QString>

namespace controls
{

// The largest picture file loaded. No photograph comes near it; a name that leads to something
// larger (a disk image, a file still growing) is refused before memory runs out.
constexpr qint64 pictureFileLimit = 64 * 1024 * 1024;

struct RegularFileRead {
    QByteArray bytes;
    QString error; // empty when the file was read whole

    bool ok() const { return error.isEmpty(); }
};

// Reads the whole of a regular file of at most `limit` bytes. A name that leads to a pipe, a
// device, a socket or a folder is refused without waiting on it or reading from it: the name
// comes from a card, and whoever typed it may have meant anything.
RegularFileRead readRegularFile(const QString& fileName, qint64 limit = pictureFileLimit);

} // namespace controls
