// A backup put back into the alias's file while programs may have it open.
#include "SqliteEngine.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <sqlite3.h>

namespace db::sqlite
{

namespace
{

// The restored file's write sequence is set this far ahead of the live file's as read just
// before the copy, so that it stays ahead of whatever a running program writes meanwhile: a
// program takes a file whose sequence went back for one replaced from outside.
constexpr qint64 sequenceAhead = 1000;

class Connection
{
public:
    Connection(const QString& file, int flags)
    {
        sqlite3_open_v2(QFile::encodeName(file).constData(), &handle_, flags, nullptr);
        if (handle_)
            sqlite3_busy_timeout(handle_, 5000);
    }
    ~Connection() { sqlite3_close_v2(handle_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool open() const { return handle_ && sqlite3_errcode(handle_) == SQLITE_OK; }
    sqlite3* handle() const { return handle_; }
    QString error() const
    {
        return handle_ ? QString::fromUtf8(sqlite3_errmsg(handle_))
                       : QStringLiteral("out of memory");
    }

private:
    sqlite3* handle_ = nullptr;
};

// The whole of `from` into `to`, in one transaction of `to`: a program reading `to` sees the
// change as another program's commit and reads its rows again. Waits for another program's
// lock as long as every statement does.
bool copyDatabase(const Connection& to, const Connection& from, QString* error)
{
    sqlite3_backup* copy = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    if (!copy) {
        *error = to.error();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    int step = SQLITE_OK;
    do {
        step = sqlite3_backup_step(copy, -1);
        if ((step == SQLITE_BUSY || step == SQLITE_LOCKED) && waited.elapsed() < 5000)
            sqlite3_sleep(10);
        else if (step == SQLITE_BUSY || step == SQLITE_LOCKED)
            break;
    } while (step != SQLITE_DONE &&
             (step == SQLITE_OK || step == SQLITE_BUSY || step == SQLITE_LOCKED));
    const int finished = sqlite3_backup_finish(copy);
    if (step == SQLITE_DONE && finished == SQLITE_OK)
        return true;
    *error = step == SQLITE_BUSY || step == SQLITE_LOCKED
                 ? QStringLiteral("база данных занята другой программой; попробуйте позже")
                 : to.error();
    return false;
}

std::optional<qint64> userVersion(const Connection& connection)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection.handle(), "PRAGMA user_version", -1, &statement, nullptr) !=
        SQLITE_OK)
        return std::nullopt;
    std::optional<qint64> value;
    if (sqlite3_step(statement) == SQLITE_ROW)
        value = quint32(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    return value;
}

} // namespace

void SqliteEngine::restore(const QString& path)
{
    // The copy is read into memory first, so that the live file is written from one source
    // that nothing else changes meanwhile.
    const QString source = QFileInfo(path).absoluteFilePath();
    QString error;
    const Connection backupFile(source, SQLITE_OPEN_READONLY);
    const Connection copy(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE);
    if (!backupFile.open() || !copy.open() || !copyDatabase(copy, backupFile, &error))
        throw Error(QStringLiteral("не удаётся прочитать %1: %2")
                        .arg(path, error.isEmpty() ? backupFile.error() : error));
    const Connection database(filePath_, SQLITE_OPEN_READWRITE);
    const std::optional<qint64> sequence = database.open() ? userVersion(database) : std::nullopt;
    if (!sequence)
        throw Error(QStringLiteral("не удаётся открыть %1: %2").arg(filePath_, database.error()));
    const QByteArray ahead =
        "PRAGMA user_version = " + QByteArray::number(qint32(quint32(*sequence + sequenceAhead)));
    if (sqlite3_exec(copy.handle(), ahead.constData(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        !copyDatabase(database, copy, &error))
        throw Error(QStringLiteral("база данных не восстановлена: %1; она не изменена")
                        .arg(error.isEmpty() ? copy.error() : error));
}

} // namespace db::sqlite
