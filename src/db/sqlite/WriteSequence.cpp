#include "WriteSequence.h"

#include <QSqlDriver>
#include <QVariant>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace db::sqlite
{

namespace
{

// The file's header: 100 bytes at the start of page 1.
constexpr int headerSize = 100;
// Where in it the write sequence stands (the user version).
constexpr int sequenceOffset = 60;
// The log: a 32-byte header, then frames of a 24-byte header and one page.
constexpr int logHeaderSize = 32;
constexpr int frameHeaderSize = 24;
// In the shared index of the log: how many frames its checkpoints have copied into the file
// (after two copies of the 48-byte index header).
constexpr int backfilledOffset = 96;

quint32 bigEndian32(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

std::optional<quint32> userVersion(sqlite3* connection)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, "PRAGMA user_version", -1, &statement, nullptr) != SQLITE_OK)
        return std::nullopt;
    std::optional<quint32> value;
    if (sqlite3_step(statement) == SQLITE_ROW)
        value = quint32(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    return value;
}

sqlite3_file* openFile(sqlite3* connection, int which)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(connection, "main", which, &file) != SQLITE_OK)
        return nullptr;
    return file && file->pMethods ? file : nullptr;
}

// `size` bytes at `offset` through SQLite's own handle of the file: opening the file again
// and closing it would drop this process's locks on it. Empty when the file ends before.
QByteArray readAt(sqlite3_file* file, int size, qint64 offset)
{
    QByteArray bytes(size, '\0');
    return file->pMethods->xRead(file, bytes.data(), size, offset) == SQLITE_OK ? bytes
                                                                                : QByteArray();
}

std::optional<quint32> framesBackfilled(sqlite3_file* database)
{
    const sqlite3_io_methods* methods = database->pMethods;
    if (methods->iVersion < 2 || !methods->xShmMap)
        return std::nullopt;
    void volatile* region = nullptr;
    if (methods->xShmMap(database, 0, 32 * 1024, 0, &region) != SQLITE_OK || !region)
        return std::nullopt;
    methods->xShmBarrier(database);
    quint32 value = 0;
    std::memcpy(&value,
                const_cast<const char*>(static_cast<volatile char*>(region)) + backfilledOffset,
                sizeof value);
    return value;
}

sqlite3* handleOf(const QSqlDatabase& connection)
{
    const QVariant handle = connection.driver() ? connection.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace

void WriteSequence::opened(const QSqlDatabase& connection)
{
    if (sqlite3* handle = handleOf(connection))
        last_ = userVersion(handle);
}

bool WriteSequence::checkAndAdvance(const QSqlDatabase& connection)
{
    if (replaced_)
        return false;
    sqlite3* handle = handleOf(connection);
    if (!handle)
        return true;
    const std::optional<quint32> now = userVersion(handle);
    if (!now)
        return true; // the statement's own failure shows where it matters
    // The sequence of 2^32 write transactions, and a copy that goes back before what this
    // connection saw.
    if ((last_ && *now < *last_) || !fileIsOneTheLogLeft(handle)) {
        replaced_ = true;
        return false;
    }
    last_ = now;
    const quint32 next = *now + 1;
    const QByteArray advance = "PRAGMA user_version = " + QByteArray::number(qint32(next));
    if (sqlite3_exec(handle, advance.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
        pending_ = next;
    return true;
}

bool WriteSequence::replacedFromOutside(const QSqlDatabase& connection)
{
    sqlite3* handle = handleOf(connection);
    if (replaced_ || !handle)
        return replaced_;
    const std::optional<quint32> now = userVersion(handle);
    replaced_ = (now && last_ && *now < *last_) || !fileIsOneTheLogLeft(handle);
    return replaced_;
}

void WriteSequence::committed()
{
    if (pending_)
        last_ = pending_;
    pending_.reset();
}

bool WriteSequence::readLog(sqlite3* connection)
{
    sqlite3_file* log = openFile(connection, SQLITE_FCNTL_JOURNAL_POINTER);
    const QByteArray header = log ? readAt(log, logHeaderSize, 0) : QByteArray();
    const quint32 magic = header.isEmpty() ? 0 : bigEndian32(header.constData());
    if (magic != 0x377f0682 && magic != 0x377f0683) {
        round_ = {};
        return false; // no log: the database is the file alone
    }
    const quint32 pageSize = bigEndian32(header.constData() + 8);
    const quint32 salt1 = bigEndian32(header.constData() + 16);
    const quint32 salt2 = bigEndian32(header.constData() + 20);
    if (salt1 != round_.salt1 || salt2 != round_.salt2 || round_.lastCommit == 0) {
        for (const Page1Frame& page : std::as_const(round_.pages1))
            floor_ = std::max(floor_, bigEndian32(page.header.constData() + sequenceOffset));
        round_ = {};
        round_.salt1 = salt1;
        round_.salt2 = salt2;
    }
    // Frames up to the last commit stay as they are until the log starts a new round; those
    // after it belong to a transaction that was rolled back and are written over, so they
    // are read again next time.
    const qint64 frameSize = frameHeaderSize + qint64(pageSize);
    round_.pages1.erase(
        std::remove_if(round_.pages1.begin(), round_.pages1.end(),
                       [&](const Page1Frame& f) { return f.frame > round_.lastCommit; }),
        round_.pages1.end());
    for (quint32 frame = round_.lastCommit + 1;; ++frame) {
        const qint64 at = logHeaderSize + (frame - 1) * frameSize;
        const QByteArray frameHeader = readAt(log, frameHeaderSize, at);
        if (frameHeader.isEmpty() || bigEndian32(frameHeader.constData() + 8) != salt1 ||
            bigEndian32(frameHeader.constData() + 12) != salt2)
            break;
        if (bigEndian32(frameHeader.constData()) == 1) {
            const QByteArray page = readAt(log, headerSize, at + frameHeaderSize);
            if (page.isEmpty())
                break;
            round_.pages1.append({frame, page});
        }
        if (bigEndian32(frameHeader.constData() + 4) != 0)
            round_.lastCommit = frame;
    }
    return round_.lastCommit > 0;
}

bool WriteSequence::fileIsOneTheLogLeft(sqlite3* connection)
{
    sqlite3_file* database = openFile(connection, SQLITE_FCNTL_FILE_POINTER);
    if (!database || !readLog(connection)) {
        lastHeader_.clear();
        return true; // what is read is the file itself: the sequence above covers it
    }
    const std::optional<quint32> backfilled = framesBackfilled(database);
    if (!backfilled)
        return true;
    // A new file is shorter than its header; SQLite reads what is missing as zeros.
    QByteArray header = readAt(database, headerSize, 0);
    if (header.isEmpty())
        header = QByteArray(headerSize, '\0');
    qsizetype copied = -1; // the newest page-1 frame the log has counted as copied
    for (qsizetype i = 0; i < round_.pages1.size(); ++i) {
        if (round_.pages1[i].frame <= *backfilled)
            copied = i;
    }
    // A checkpoint copies each page's newest frame only, and skips a page whose newest frame
    // another program's reading still needs, while counting the frames before it as copied.
    // So while page 1 has a frame beyond the count, the file's page 1 may be any earlier one.
    const bool pageOneCopied = copied >= 0 && copied == round_.pages1.size() - 1;
    // That one, or a later one a checkpoint is copying at this moment.
    for (qsizetype i = pageOneCopied ? copied : 0; i < round_.pages1.size(); ++i) {
        if (round_.pages1[i].frame <= round_.lastCommit && round_.pages1[i].header == header)
            return true;
    }
    if (pageOneCopied)
        return false;
    // Or no checkpoint has copied page 1 yet: the file's page 1 is what it was when the log
    // began this round.
    const bool sameRound = !lastHeader_.isEmpty() && lastHeaderSalt1_ == round_.salt1 &&
                           lastHeaderSalt2_ == round_.salt2;
    if ((sameRound && header != lastHeader_) ||
        bigEndian32(header.constData() + sequenceOffset) < floor_)
        return false;
    lastHeader_ = header;
    lastHeaderSalt1_ = round_.salt1;
    lastHeaderSalt2_ = round_.salt2;
    return true;
}

} // namespace db::sqlite
