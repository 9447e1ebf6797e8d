// restore: a backup put back into the alias's database while programs may have it open.
#include "Tool.h"
#include "db/Database.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <sqlite3.h>
#include <sys/stat.h>

namespace tool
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

int restore(const QString& path, const Options& options)
{
    const QFileInfo source(path);
    if (!source.isFile() || !source.isReadable()) {
        say(QStringLiteral("kartoteka-db: ") + openFailure(path));
        return Refused;
    }
    // Opened as every command opens it: the alias checked, the file made if it is missing.
    const QString live = db::Database::forAlias(options.alias)->filePath();
    db::Database::closeAll();
    struct stat from {
    };
    struct stat to {
    };
    if (::stat(QFile::encodeName(path).constData(), &from) == 0 &&
        ::stat(QFile::encodeName(live).constData(), &to) == 0 && from.st_dev == to.st_dev &&
        from.st_ino == to.st_ino) {
        say(QStringLiteral("kartoteka-db: %1 — это и есть файл базы данных псевдонима «%2»")
                .arg(path, options.alias));
        return Refused;
    }
    // A damaged file, or one of another layout, never takes the cards' place.
    const QStringList faults = databaseFaults(options.alias, source.absoluteFilePath());
    if (!faults.isEmpty()) {
        for (const QString& fault : faults)
            say(QStringLiteral("%1: %2").arg(path, fault));
        say(QStringLiteral("kartoteka-db: база данных не восстановлена: в копии %1 "
                           "неисправностей: %2; база данных не изменена")
                .arg(path)
                .arg(faults.size()));
        return Refused;
    }
    // What it replaces stays beside it, as private as the database.
    const QString kept = live + QStringLiteral(".before-restore-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (const int made = backup(kept, options); made != Done) {
        say(QStringLiteral("kartoteka-db: база данных не восстановлена: не удалось сохранить "
                           "её прежнее содержимое; база данных не изменена"));
        return made;
    }

    // Stopped before the copy begins, nothing is changed; once begun, it is one transaction
    // and goes to its end.
    if (interrupted()) {
        QFile::remove(kept);
        say(QStringLiteral("kartoteka-db: прервано; база данных не изменена"));
        return Interrupted;
    }
    QString error;
    const Connection backupFile(source.absoluteFilePath(), SQLITE_OPEN_READONLY);
    const Connection copy(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE);
    if (!backupFile.open() || !copy.open() || !copyDatabase(copy, backupFile, &error)) {
        say(QStringLiteral("kartoteka-db: не удаётся прочитать %1: %2")
                .arg(path, error.isEmpty() ? backupFile.error() : error));
        return Refused;
    }
    const Connection database(live, SQLITE_OPEN_READWRITE);
    const std::optional<qint64> sequence = database.open() ? userVersion(database) : std::nullopt;
    if (!sequence) {
        say(QStringLiteral("kartoteka-db: не удаётся открыть %1: %2").arg(live, database.error()));
        return Refused;
    }
    const QByteArray ahead =
        "PRAGMA user_version = " + QByteArray::number(qint32(quint32(*sequence + sequenceAhead)));
    if (sqlite3_exec(copy.handle(), ahead.constData(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        !copyDatabase(database, copy, &error)) {
        say(QStringLiteral("kartoteka-db: база данных не восстановлена: %1; она не изменена")
                .arg(error.isEmpty() ? copy.error() : error));
        return Refused;
    }
    print(
        QStringLiteral("%1: восстановлена из %2; прежнее содержимое — в %3").arg(live, path, kept));
    return Done;
}

} // namespace tool
