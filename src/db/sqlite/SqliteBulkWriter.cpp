// The import path: one statement prepared once and stepped by SQLite itself for every row,
// without the per-value bookkeeping of a QSqlQuery.
#include "SearchIndex.h"
#include "SqliteEngine.h"

#include <QSqlDriver>
#include <sqlite3.h>
#include <utility>

namespace db::sqlite
{

namespace
{

// The SQLite connection under a Qt one.
sqlite3* sqliteOf(const QSqlDatabase& connection)
{
    const QSqlDriver* driver = connection.driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(handle.constData());
    return nullptr;
}

class SqliteBulkWriter final : public BulkWriter
{
public:
    SqliteBulkWriter(SqliteEngine& engine, const TableDef& table) : engine_(engine), table_(table)
    {
        QStringList marks;
        for (std::size_t i = 0; i < table_.fields.size(); ++i)
            marks << QStringLiteral("?");
        const QString sql = QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                .arg(quoted(table_.name), marks.join(u", "));
        connection_ = sqliteOf(engine_.connection());
        if (!connection_)
            throw Error(QStringLiteral("Cannot import into '%1': the database is not SQLite")
                            .arg(QString::fromUtf8(table_.name)));
        if (sqlite3_prepare_v2(connection_, sql.toUtf8().constData(), -1, &insert_, nullptr) !=
            SQLITE_OK)
            throw Error(QStringLiteral("Cannot prepare a statement: %1")
                            .arg(QString::fromUtf8(sqlite3_errmsg(connection_))));
    }
    ~SqliteBulkWriter() override { sqlite3_finalize(insert_); }

    void clear() override
    {
        sqlite3_reset(insert_);
        sqlite3_clear_bindings(insert_);
    }
    void setNull(int field) override { sqlite3_bind_null(insert_, field + 1); }
    void setInt(int field, int value) override { sqlite3_bind_int(insert_, field + 1, value); }
    void setText(int field, const QString& text) override
    {
        sqlite3_bind_text16(insert_, field + 1, text.utf16(), int(text.size() * sizeof(char16_t)),
                            SQLITE_STATIC);
    }
    void setUtf8(int field, QByteArrayView text) override
    {
        sqlite3_bind_text(insert_, field + 1, text.data(), int(text.size()), SQLITE_STATIC);
    }

    Written write() override
    {
        if (!emptyChecked_) {
            emptyChecked_ = true;
            if (existingRows() == 0)
                suspendIndex();
        }
        const int rc = sqlite3_step(insert_);
        if (rc == SQLITE_DONE) {
            sqlite3_reset(insert_);
            return Written::Stored;
        }
        const QString message = QString::fromUtf8(sqlite3_errmsg(connection_));
        sqlite3_reset(insert_);
        if ((rc & 0xff) == SQLITE_CONSTRAINT && table_.keyField >= 0)
            return Written::DuplicateKey;
        // Anything else is not the row's fault, and may have ended the transaction.
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
            throw EngineError(ErrorKind::Busy, Error::locked(engine_.alias()).text());
        throw EngineError((rc & 0xff) == SQLITE_CORRUPT ? ErrorKind::Damaged : ErrorKind::Other,
                          message);
    }

    qint64 existingRows() override
    {
        QSqlQuery& q =
            engine_.statement(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoted(table_.name)));
        engine_.exec(q);
        const qint64 rows = q.next() ? q.value(0).toLongLong() : 0;
        q.finish();
        return rows;
    }

    void removeExistingRows() override
    {
        suspendIndex();
        emptyChecked_ = true;
        engine_.execute(QStringLiteral("DELETE FROM %1").arg(quoted(table_.name)));
    }

    void noteHeldRows() override
    {
        // Every row written has a rowid above the highest one held before.
        QSqlQuery& q = engine_.statement(
            QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM %1").arg(quoted(table_.name)));
        engine_.exec(q);
        heldUpTo_ = q.next() ? q.value(0).toLongLong() : 0;
        q.finish();
    }

    bool heldKey(const QVariant& key) override
    {
        QSqlQuery& q = engine_.statement(
            QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? AND rowid <= ? LIMIT 1")
                .arg(quoted(table_.name), quoted(table_.fields[table_.keyField].name)));
        q.addBindValue(key);
        q.addBindValue(heldUpTo_);
        engine_.exec(q);
        const bool there = q.next();
        q.finish();
        return there;
    }

    std::vector<std::pair<qint64, QVariant>> copiesOfHeldRows(int keyField) override
    {
        QStringList same;
        for (const FieldDef& field : table_.fields)
            same << QStringLiteral("o.%1 IS n.%1").arg(quoted(field.name));
        QSqlQuery& q = engine_.statement(
            QStringLiteral("SELECT n.rowid, n.%1 FROM %2 AS n WHERE n.rowid > ? AND EXISTS "
                           "(SELECT 1 FROM %2 AS o WHERE o.rowid <= ? AND %3) ORDER BY n.rowid")
                .arg(quoted(table_.fields[keyField].name), quoted(table_.name),
                     same.join(QStringLiteral(" AND "))));
        q.addBindValue(heldUpTo_);
        q.addBindValue(heldUpTo_);
        engine_.exec(q);
        std::vector<std::pair<qint64, QVariant>> copies;
        while (q.next())
            copies.emplace_back(q.value(0).toLongLong() - heldUpTo_ - 1, q.value(1));
        q.finish();
        return copies;
    }

    void commit() override
    {
        sqlite3_reset(insert_);
        if (!indexTriggers_.isEmpty())
            search_index::resume(engine_.connection(), std::exchange(indexTriggers_, {}));
    }

private:
    // Indexing every card as it is written costs an import several times its own time: into
    // an empty card table (or one whose cards it replaces) the search index is left alone
    // meanwhile and built once from all the cards when the job commits. A job that does not
    // commit rolls the triggers' going back with its rows.
    void suspendIndex()
    {
        if (indexTriggers_.isEmpty() && qstrcmp(table_.name, "PRESCARD.DB") == 0)
            indexTriggers_ = search_index::suspend(engine_.connection());
    }

    SqliteEngine& engine_;
    const TableDef& table_;
    sqlite3* connection_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    qint64 heldUpTo_ = 0; // the highest rowid held before the job added rows
    bool emptyChecked_ = false;
    QStringList indexTriggers_; // taken away until the job commits
};

} // namespace

std::unique_ptr<BulkWriter> SqliteEngine::bulkWriter(const TableDef& table)
{
    return std::make_unique<SqliteBulkWriter>(*this, table);
}

} // namespace db::sqlite
