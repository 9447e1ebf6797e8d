#pragma once

#include "WriteSequence.h"
#include "db/Engine.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <memory>
#include <optional>

class QSqlError;

namespace db
{
class WatchedStatement;
}

namespace db::sqlite
{

// The file name of an alias's database in its directory.
QString databaseFileName();

// One alias's database as one SQLite file in the alias's directory, in WAL mode with full
// synchronous commits. The one writer at a time is SQLite's own (BEGIN IMMEDIATE); what other
// programs committed is seen from the file's change counter; a row's identity is its rowid.
class SqliteEngine final : public Engine
{
public:
    explicit SqliteEngine(const EngineOptions& options);
    // The database in the file `path`, not an alias's.
    SqliteEngine(const EngineOptions& options, const QString& path);
    ~SqliteEngine() override;

    void connect() override;
    QString location() const override { return filePath_; }
    QStringList openingWarnings() const override { return warnings_; }

    std::vector<RowData> readRows(const RowSet& rows, const Span& span, Direction direction,
                                  int limit, qint64 skip) override;
    std::optional<RowData> readRow(const RowSet& rows, qint64 rowid) override;
    std::optional<RowData> firstWithKey(const RowSet& rows, const QVariant& key) override;
    qint64 countRows(const RowSet& rows, const Span& span) override;
    bool scanRows(const RowSet& rows, const std::function<bool(const RowData&)>& take,
                  QString* failure) override;

    qint64 insertRow(const RowSet& table, const QVariantList& values) override;
    bool updateRow(const RowSet& table, const RowData& asRead, const QVariantList& values) override;
    bool deleteRow(const RowSet& table, const RowData& asRead) override;
    bool lockIfAsRead(const RowSet& table, const RowData& asRead, QString* changedBy) override;
    // Every table, unless the file was opened read-only or this user cannot write it.
    bool mayWrite(const QString& table) const override;

    void begin() override;
    void commit() override;
    void rollback() override;
    void beginSnapshot() override;
    void endSnapshot() override;

    QStringList committedElsewhere() override;

    QString createResult(const ResultSpec& spec) override;
    void addToResult(const QString& result, const ResultSpec& spec) override;
    void dropResult(const QString& result) override;
    std::optional<QVariant> keyAfter(const TableDef& table, const std::optional<QVariant>& after,
                                     qint64 n) override;

    std::unique_ptr<BulkWriter> bulkWriter(const TableDef& table) override;

    void backup(const QString& path, const std::function<bool()>& stop) override;
    QStringList check() override;
    qint64 pruneJournal(const QDate& day) override;
    QStringList checkCopy(const QString& path) override;
    void restore(const QString& path) override;

    void execute(const QString& sql, const QVariantList& binds = {}) override;
    std::unique_ptr<SelectedRows> select(const QString& sql, const QVariantList& binds) override;

    // For the bulk writer: the statement cache, failures in the engine's words, the file check.
    QSqlQuery& statement(const QString& sql);
    void exec(QSqlQuery& query);
    [[noreturn]] void fail(const QString& what, const QSqlQuery* query = nullptr);
    void requireOwnFile();
    // Before a write: the file checked, unless a writing transaction checked it already.
    void requireWritable();
    const QSqlDatabase& connection() const { return connection_; }
    // The statement running under watch, for SQLite's progress and lock-wait callbacks.
    WatchedStatement* watched() const { return watched_; }
    QElapsedTimer& lockWait() { return lockWait_; }
    // How long a statement waits for another program's lock.
    static constexpr int lockWaitMs = 5000;
    const QString& alias() const { return options_.alias; }

private:
    // The SQL of one row set, made once per name.
    struct Statements {
        QString from;      // the quoted table, temp.-qualified for a result
        QString select;    // "SELECT rowid, fields FROM table"
        QString insert;    // every field in order, bound by position
        QString update;    // every field, while the row is as read
        QString unchanged; // "rowid = ? AND f0 IS ? AND ..."
        QString key;       // the quoted order field, empty without one
    };
    const Statements& statementsOf(const RowSet& rows);
    // The span's and the range's conditions, with their values.
    void addConditions(const RowSet& rows, const Statements& sql, const Span& span,
                       QStringList& conditions, QVariantList& binds) const;
    QString compare(const Statements& sql, const char* op, const Place& at,
                    QVariantList& binds) const;
    QString orderBy(const RowSet& rows, const Statements& sql, Direction direction) const;
    std::vector<RowData> select(const RowSet& rows, const Statements& sql, QStringList conditions,
                                QVariantList binds, Direction direction, int limit, qint64 skip);
    // The first row in order that meets `condition` with its one value.
    std::optional<RowData> selectFirst(const RowSet& rows, const Statements& sql,
                                       const QString& condition, const QVariant& value);
    // Runs an INSERT or UPDATE; a duplicate key throws ErrorKind::DuplicateKey.
    void write(QSqlQuery& query);

    // The SELECT of a result's rows, with its values.
    QString resultSelect(const ResultSpec& spec, QVariantList& binds) const;
    void exec(const QString& sql);
    // Runs the statement (its own text when `sql` is given) under the statement watch; false
    // when it failed; throws EngineError (ErrorKind::Cancelled) when the user cancelled it.
    bool watchedExec(QSqlQuery& query, const QString* sql);
    void watchStatements();
    void execOnce(const QString& sql, const QVariantList& binds);
    void switchToWal();
    void createMissingTables();
    // Builds the search index where it is missing and the file can be written.
    void ensureSearchIndex();
    // The faults of the search index against the cards.
    QStringList checkSearchIndex();
    // The filters of a result the search index narrows.
    bool narrowed(const ResultSpec& spec) const;
    // Adds the journal of changes and its triggers where they are missing or not as this
    // version makes them (a file of an older version), in one writing transaction; only reads
    // when they are whole.
    void ensureJournal();
    // The faults of the tables' layout and the file's integrity, the journal aside.
    QStringList tableFaults();
    ErrorKind classify(const QSqlError& error) const;
    void markDamaged();
    QString damagedMessage(const QString& sqliteText) const;

    EngineOptions options_;
    QString directory_;
    QString filePath_;
    QString connectionName_;
    QSqlDatabase connection_;
    QHash<QString, std::shared_ptr<QSqlQuery>> statements_;
    QHash<QString, Statements> rowSets_;
    qint64 dataVersion_ = -1;
    quint64 fileDevice_ = 0; // identity of the file as opened
    quint64 fileInode_ = 0;
    // Whether the cards' search index is there to narrow searches; looked at when first
    // needed, on a database this engine does not create.
    mutable std::optional<bool> searchIndexed_;
    bool searchIndexed() const;
    QStringList warnings_;
    bool readOnly_ = false;      // opened to read only, or the file cannot be written
    bool damaged_ = false;       // SQLite found the file damaged: nothing more is written to it
    bool inTransaction_ = false; // a writing transaction begun here is open
    WatchedStatement* watched_ = nullptr;
    QElapsedTimer lockWait_;
    WriteSequence sequence_; // catches a file copied over this one
};

} // namespace db::sqlite
