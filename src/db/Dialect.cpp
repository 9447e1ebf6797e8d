#include "Dialect.h"

#include "FoldedLike.h"

#include <QSqlError>

namespace db
{

namespace
{

// SQLite's primary result codes (the low byte of an extended code).
constexpr int sqliteBusy = 5;
constexpr int sqliteLocked = 6;
constexpr int sqliteCorrupt = 11;
constexpr int sqliteConstraint = 19;
constexpr int sqliteNotADatabase = 26;

// The connection's page cache, in KiB: large enough to keep the key index of a million cards
// (about 13 MiB) and the upper levels of its table in memory, so that a search by key does not
// grow dearer with the table; small enough that with every grid of the program open on a
// million cards the program stays within 150 MiB. Pages are only taken as they are read.
constexpr int pageCacheKiB = 32 * 1024;

class SqliteDialect final : public Dialect
{
public:
    QString driver() const override { return QStringLiteral("QSQLITE"); }
    QString busyWaitOptions(int ms) const override
    {
        return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(ms);
    }
    QStringList connectionSettings() const override
    {
        // Every acknowledged write survives a crash or a power cut.
        return {QStringLiteral("PRAGMA synchronous=FULL"),
                QStringLiteral("PRAGMA cache_size=-%1").arg(pageCacheKiB)};
    }
    QString journalSetting() const override { return QStringLiteral("PRAGMA journal_mode=WAL"); }
    QString readOnlySetting() const override { return QStringLiteral("PRAGMA query_only=1"); }
    void registerFunctions(const QSqlDatabase& connection) const override
    {
        registerFoldedLike(connection);
    }
    QString tableNames() const override
    {
        return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'");
    }
    QString rowIdentity() const override { return QStringLiteral("rowid"); }
    QString sameValueOperator() const override { return QStringLiteral("IS"); }
    QString changeCounter() const override { return QStringLiteral("PRAGMA data_version"); }
    QString createResultTable(const QString& quotedName, const QString& select) const override
    {
        return QStringLiteral("CREATE TEMP TABLE %1 AS %2").arg(quotedName, select);
    }
    QString resultTable(const QString& quotedName) const override
    {
        return QStringLiteral("temp.") + quotedName;
    }
    QString dropResultTable(const QString& quotedName) const override
    {
        return QStringLiteral("DROP TABLE IF EXISTS temp.") + quotedName;
    }
    Failure classify(const QSqlError& error) const override
    {
        switch (error.nativeErrorCode().toInt() & 0xff) {
        case sqliteBusy:
        case sqliteLocked:
            return Failure::Busy;
        case sqliteConstraint:
            return Failure::DuplicateKey;
        case sqliteCorrupt:
        case sqliteNotADatabase:
            return Failure::Damaged;
        default:
            return Failure::Other;
        }
    }
};

} // namespace

const Dialect& sqliteDialect()
{
    static const SqliteDialect dialect;
    return dialect;
}

} // namespace db
