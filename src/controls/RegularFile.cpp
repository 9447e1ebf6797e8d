/*
 * Reads a file whole into memory under a byte limit, or gives a message saying why not. The name
 * is opened once, and the type check, the size check and the reads all use that one descriptor.
 * The size from fstat only sets the first buffer; the read loop itself enforces the limit.
 */
#include "RegularFile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace controls
{

namespace
{

RegularFileRead failure(const QString& message)
{
    RegularFileRead read;
    read.error = message;
    return read;
}

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Whole mebibytes are shown as such: 67108864 gives "64 МБ", while 1000 gives "1000 байт".
QString tooLarge(const QString& fileName, qint64 limit)
{
    const QString size = limit % (1024 * 1024) == 0
                             ? QStringLiteral("%1 МБ").arg(limit / (1024 * 1024))
                             : QStringLiteral("%1 байт").arg(limit);
    return QStringLiteral("Файл \"%1\" не загружен: он больше %2").arg(fileName, size);
}

// Owns the descriptor, so every return below closes it. A negative value from a failed open is
// held but not closed; a copy would close the same number twice.
class Descriptor
{
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

RegularFileRead readRegularFile(const QString& fileName, qint64 limit)
{
    // Without O_NONBLOCK the open of a pipe nobody writes to would wait for ever; a regular
    // file does not mind it.
    const QByteArray name = QFile::encodeName(fileName);
    const Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        return failure(
            QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, systemText(errno)));
    // Judged on what was opened, not on the name, which may have changed meanwhile.
    struct stat info {
    };
    if (::fstat(file.get(), &info) != 0)
        return failure(
            QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, systemText(errno)));
    if (!S_ISREG(info.st_mode))
        return failure(QStringLiteral("Файл \"%1\" не загружен: это не обычный файл, а канал, "
                                      "устройство или папка")
                           .arg(fileName));
    if (info.st_size > limit)
        return failure(tooLarge(fileName, limit));

    // Read up to one byte past the limit, so that a file that grew since fstat is caught too.
    RegularFileRead read;
    // The spare byte lets end of file show without growing the buffer: a 1000-byte file gets 1001
    // bytes, the first read can fill 1000 and the next returns 0. An empty file still gets one
    // byte, so doubling works.
    read.bytes.resize(qsizetype(info.st_size) + 1 <= limit ? qsizetype(info.st_size) + 1
                                                           : qsizetype(limit) + 1);
    qsizetype used = 0;
    for (;;) {
        // A full buffer must grow before the next read, because a read of zero bytes would look
        // like end of file. Growth stops at limit + 1, and filling that proves the file too large.
        if (used == read.bytes.size()) {
            if (used > limit)
                return failure(tooLarge(fileName, limit));
            read.bytes.resize(std::min<qsizetype>(read.bytes.size() * 2, qsizetype(limit) + 1));
        }
        const ssize_t n = ::read(file.get(), read.bytes.data() + used, read.bytes.size() - used);
        // A signal interrupted the read before any data came; nothing is lost by repeating it.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failure(
                QStringLiteral("Cannot read file \"%1\": %2").arg(fileName, systemText(errno)));
        if (n == 0)
            break;
        used += n;
    }
    if (used > limit)
        return failure(tooLarge(fileName, limit));
    read.bytes.truncate(used);
    return read;
}

} // namespace controls
