#pragma once

#include "ChangeFeed.h"
#include "Connection.h"
#include "db/Engine.h"

#include <QHash>
#include <QSet>
#include <map>
#include <memory>
#include <vector>

namespace db::postgres
{

// One alias's database on a PostgreSQL server. Each table's identity column is its rowid,
// given out by the server and never reused; a writing transaction holds row locks, and a
// statement waits five seconds for another workstation's (lock_timeout); what others
// committed comes from the tables' notices. The layout is the tool's (init, migrate): the
// engine refuses a database without it, at another step of it, or whose case rules do not
// fold Cyrillic.
// An import's bulk writer on the engine's connection (BulkCopy.cpp).
std::unique_ptr<BulkWriter> makeBulkCopy(class PostgresEngine& engine, Connection& connection,
                                         const TableDef& table);

class PostgresEngine final : public Engine
{
public:
    explicit PostgresEngine(const EngineOptions& options);
    ~PostgresEngine() override;

    void connect() override;
    QString location() const override;

    std::vector<Place> placesEvery(const RowSet& rows, const Span& span, qint64 step,
                                   int count) override;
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
    // The tables on which the login holds INSERT, UPDATE and DELETE, as the server said when
    // the engine connected.
    bool mayWrite(const QString& table) const override;

    void begin() override;
    void beginSoleWrite() override;
    void commit() override;
    void rollback() override;
    void beginSnapshot() override;
    void endSnapshot() override;

    QStringList committedElsewhere() override;
    std::vector<CommittedChange> committedChanges() override;
    std::vector<CommittedChange> heardChanges() override;
    int noticeSocket() const override;
    void reconnect() override;
    std::unique_ptr<ReachProbe> probeReach() override;

    QString createResult(const ResultSpec& spec) override;
    void addToResult(const QString& result, const ResultSpec& spec) override;
    void dropResult(const QString& result) override;
    std::optional<QVariant> keyAfter(const TableDef& table, const std::optional<QVariant>& after,
                                     qint64 n) override;

    std::unique_ptr<BulkWriter> bulkWriter(const TableDef& table) override;

    qint64 pruneJournal(const QDate& day) override;

    void backup(const QString& path, const std::function<bool()>& stop) override;
    QStringList check() override;
    QStringList checkCopy(const QString& path) override;
    void restore(const QString& path) override;

    void execute(const QString& sql, const QVariantList& binds = {}) override;
    std::unique_ptr<SelectedRows> select(const QString& sql, const QVariantList& binds) override;

    // Runs a prepared statement kept for reuse; a failure throws EngineError of its kind.
    QSqlQuery& statement(const QString& sql);
    void exec(QSqlQuery& query, const QString& table = {});
    // Throws EngineError with ErrorKind::Busy while a statement of the engine runs under watch.
    void requireIdle() const { connection_->requireIdle(); }
    [[noreturn]] void fail(const QSqlQuery& query, const QString& table = {});
    // The same for a failure libpq reported itself: its SQLSTATE (none for a lost connection)
    // and the server's words.
    [[noreturn]] void fail(const QString& sqlState, const QString& words, const QString& table);

private:
    struct Statements {
        QString from;      // the quoted table
        QString columns;   // "rowid, f0, f1, ..."
        QString insert;    // every field in order, bound by position, RETURNING rowid
        QString update;    // every field, while the row is as read
        QString unchanged; // "rowid = ? AND f0 IS NOT DISTINCT FROM ? AND ..."
        QString key;       // the quoted order field, empty without one
    };
    const Statements& statementsOf(const RowSet& rows);
    void addConditions(const RowSet& rows, const Statements& sql, const Span& span,
                       QStringList& conditions, QVariantList& binds) const;
    QString orderBy(const RowSet& rows, const Statements& sql, Direction direction) const;
    // The columns that give a row's place in the order of the span's rows, when one comparison
    // of them keeps every row of the span and no other; none when the span mixes rows with
    // and without a key.
    std::optional<QString> placeColumns(const RowSet& rows, const Statements& sql,
                                        const Span& span) const;
    // `conditions` are those of `span` (addConditions) and of the caller.
    std::vector<RowData> selectRows(const RowSet& rows, const Statements& sql, const Span& span,
                                    const QStringList& conditions, const QVariantList& binds,
                                    Direction direction, int limit, qint64 skip);
    std::optional<RowData> selectFirst(const RowSet& rows, const Statements& sql,
                                       const QString& condition, const QVariant& value);
    // Refuses a text the driver cannot send (one holding a NUL character).
    void requireSendable(const RowSet& table, const QVariantList& values) const;
    // The statement of one run of a result, its values added to `binds`: the first makes the
    // result's table of the rows found (none `before`), the others add theirs, numbered on
    // after the `before` rows it holds, in the table's key order.
    QString resultRun(const QString& result, const ResultSpec& spec, std::optional<qint64> before,
                      QVariantList& binds) const;
    // The statement that gives a result's filled table its key, the rows' numbers.
    QString resultKey(const QString& result) const;
    // The rows a result holds: as its runs told them, or counted.
    qint64 resultRows(const QString& result);
    // The rows a result of this connection now holds, as its runs told them.
    void knowResultRows(const QString& result, qint64 rows);
    // The statement that makes a result's table, empty, with the columns `spec` names.
    QString resultTable(const QString& result, const ResultSpec& spec) const;
    // Makes every result of the lost connection again on a new one, as its runs filled it.
    void remakeResults(Connection& connection);
    RowData rowOf(const QSqlQuery& query, int fields) const;
    void learnRights();
    // The login whose open transaction holds the row; empty when none does (or it cannot
    // be told).
    QString rowHolder(const RowSet& table, qint64 rowid);

    EngineOptions options_;
    std::unique_ptr<Connection> connection_;
    std::unique_ptr<ChangeFeed> feed_;
    QHash<QString, std::shared_ptr<QSqlQuery>> statements_;
    QHash<QString, Statements> rowSets_;
    // What filled each result table of the connection, in order: its runs.
    std::map<QString, std::vector<ResultSpec>> results_;
    // How many rows each result holds (identities 1 ... n), where known.
    QHash<QString, qint64> resultRows_;
    QSet<QString> writableTables_; // lower case
    TypedPassword password_;       // for connecting again in this run
    bool inTransaction_ = false;
    // The one write of a sole-write transaction runs, and commits, as a statement of its own.
    bool soleWrite_ = false;
};

} // namespace db::postgres
