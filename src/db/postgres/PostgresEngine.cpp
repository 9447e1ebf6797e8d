#include "PostgresEngine.h"

#include "Backup.h"
#include "Journal.h"
#include "Layout.h"
#include "Like.h"
#include "ServerProbe.h"
#include "db/ResultConditions.h"

#include <QDebug>
#include <QFile>
#include <QSqlError>
#include <cerrno>
#include <fcntl.h>
#include <libpq-fe.h>
#include <unistd.h>

namespace db::postgres
{

namespace
{

int resultCounter = 0;

// How many rows a walk over a whole table reads at a time: the driver keeps a statement's
// whole result in memory.
constexpr int scanPage = 1000;

ErrorKind kindOf(Failure failure)
{
    switch (failure) {
    case Failure::Busy:
        return ErrorKind::Busy;
    case Failure::DuplicateKey:
        return ErrorKind::DuplicateKey;
    case Failure::BadValue:
        return ErrorKind::BadValue;
    case Failure::NotPermitted:
        return ErrorKind::NotPermitted;
    case Failure::Disconnected:
        return ErrorKind::Disconnected;
    case Failure::Other:
        break;
    }
    return ErrorKind::Other;
}

QString quotedName(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    return quoted(utf8.constData());
}

// The rows of a reading statement of the program's own, one at a time.
class ServerSelectedRows final : public SelectedRows
{
public:
    ServerSelectedRows(PostgresEngine& engine, QSqlQuery& query) : engine_(engine), query_(query) {}
    ~ServerSelectedRows() override { query_.finish(); }
    bool next() override
    {
        engine_.requireIdle();
        if (query_.next())
            return true;
        if (query_.lastError().isValid())
            engine_.fail(query_);
        return false;
    }
    QVariant value(int column) const override { return query_.value(column); }

private:
    PostgresEngine& engine_;
    QSqlQuery& query_;
};

} // namespace

PostgresEngine::PostgresEngine(const EngineOptions& options) : options_(options) {}

PostgresEngine::~PostgresEngine()
{
    statements_.clear();
    feed_.reset();
    connection_.reset();
}

QString PostgresEngine::location() const
{
    return serverName(options_.settings);
}

void PostgresEngine::connect()
{
    using Mode = EngineOptions::Mode;
    connection_ =
        std::make_unique<Connection>(options_.alias, options_.settings, QString(), &password_);
    // The program never makes tables on a server: init, run by the database's owner, does.
    if (options_.mode == Mode::Init)
        migrate(*connection_, true);
    else
        requireUsable(*connection_);
    if (options_.mode == Mode::ReadOnly)
        connection_->run(QStringLiteral("SET default_transaction_read_only = on"));
    else
        learnRights();
    feed_ = std::make_unique<ChangeFeed>(*connection_);
}

void PostgresEngine::learnRights()
{
    // Asked once: a viewer's program refuses every change itself, before sending it. A right
    // granted later counts from the next start; one taken away is refused by the server.
    writableTables_.clear();
    QSqlQuery rights = connection_->run(
        QStringLiteral("SELECT c.relname::text FROM pg_class c WHERE c.relkind IN ('r', 'p') "
                       "AND pg_table_is_visible(c.oid) AND has_table_privilege(c.oid, 'INSERT') "
                       "AND has_table_privilege(c.oid, 'UPDATE') "
                       "AND has_table_privilege(c.oid, 'DELETE')"));
    while (rights.next())
        writableTables_.insert(rights.value(0).toString().toLower());
}

bool PostgresEngine::mayWrite(const QString& table) const
{
    return writableTables_.contains(table.toLower());
}

// Statements -------------------------------------------------------------------------------

QSqlQuery& PostgresEngine::statement(const QString& sql)
{
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
        auto query = std::make_shared<QSqlQuery>(connection_->sql());
        query->setForwardOnly(true);
        if (!connection_->prepare(*query, sql))
            fail(*query);
        found = statements_.insert(sql, query);
    }
    return **found;
}

void PostgresEngine::exec(QSqlQuery& query, const QString& table)
{
    if (!connection_->exec(query))
        fail(query, table);
}

void PostgresEngine::fail(const QSqlQuery& query, const QString& table)
{
    const QSqlError error = query.lastError();
    const QString words = error.databaseText().trimmed().isEmpty() ? error.text().trimmed()
                                                                   : error.databaseText().trimmed();
    fail(error.nativeErrorCode(), words, table);
}

void PostgresEngine::fail(const QString& sqlState, const QString& words, const QString& table)
{
    ErrorKind kind = kindOf(classify(sqlState));
    if (sqlState.isEmpty()) {
        PGconn* conn = connection_->native();
        if (!conn || PQstatus(conn) == CONNECTION_BAD)
            kind = ErrorKind::Disconnected;
    }
    switch (kind) {
    case ErrorKind::Busy:
        throw EngineError(kind, Error::locked(options_.alias).text());
    case ErrorKind::NotPermitted:
        throw EngineError(
            kind, Error::notPermitted(table.isEmpty() ? options_.settings.database : table).text());
    case ErrorKind::Disconnected:
        throw EngineError(kind, QStringLiteral("Нет связи с сервером базы данных %1: %2")
                                    .arg(serverAddress(options_.settings), words));
    default:
        throw EngineError(kind, words);
    }
}

void PostgresEngine::execute(const QString& sql, const QVariantList& binds)
{
    QSqlQuery query(connection_->sql());
    query.setForwardOnly(true);
    // The server prepares no schema statement: one without values runs as it is.
    if (binds.isEmpty()) {
        if (!connection_->exec(query, sql))
            fail(query);
        return;
    }
    if (!connection_->prepare(query, sql))
        fail(query);
    for (const QVariant& value : binds)
        query.addBindValue(value);
    exec(query);
}

std::unique_ptr<SelectedRows> PostgresEngine::select(const QString& sql, const QVariantList& binds)
{
    QSqlQuery& q = statement(sql);
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds[i]);
    exec(q);
    return std::make_unique<ServerSelectedRows>(*this, q);
}

// Reading ----------------------------------------------------------------------------------

const PostgresEngine::Statements& PostgresEngine::statementsOf(const RowSet& rows)
{
    auto found = rowSets_.constFind(rows.table);
    if (found != rowSets_.constEnd())
        return *found;
    Statements sql;
    sql.from = quotedName(rows.table);
    QStringList columns;
    QStringList marks;
    QStringList sets;
    QStringList same{identityColumn() + QStringLiteral(" = ?")};
    for (const FieldDef& f : rows.fields) {
        const QString name = quoted(f.name);
        columns << name;
        marks << QStringLiteral("?");
        sets << name + QStringLiteral(" = ?");
        same << name + QStringLiteral(" IS NOT DISTINCT FROM ?");
    }
    sql.columns = identityColumn() + QStringLiteral(", ") + columns.join(u", ");
    sql.insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                     .arg(sql.from, columns.join(u", "), marks.join(u", "), identityColumn());
    sql.unchanged = same.join(QStringLiteral(" AND "));
    sql.update =
        QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(sql.from, sets.join(u", "), sql.unchanged);
    if (rows.orderField >= 0)
        sql.key = quoted(rows.fields[rows.orderField].name);
    return *rowSets_.insert(rows.table, sql);
}

void PostgresEngine::addConditions(const RowSet& rows, const Statements& sql, const Span& span,
                                   QStringList& conditions, QVariantList& binds) const
{
    if (span.keys == Span::Keys::Blank)
        conditions << sql.key + QStringLiteral(" IS NULL");
    else if (span.keys == Span::Keys::Given)
        conditions << sql.key + QStringLiteral(" IS NOT NULL");
    const auto compare = [&](const char* op, const Place& at) {
        if (at.key) {
            binds << *at.key << at.rowid;
            return QStringLiteral("(%1, %2) %3 (?, ?)")
                .arg(sql.key, identityColumn(), QLatin1String(op));
        }
        binds << at.rowid;
        return QStringLiteral("%1 %2 ?").arg(identityColumn(), QLatin1String(op));
    };
    if (span.from)
        conditions << compare(span.fromIncluded ? ">=" : ">", *span.from);
    if (span.before)
        conditions << compare("<", *span.before);
    // A detail range as its index serves it: "=" for a key, IS NULL for the rows without one.
    if (rows.range && rows.orderField >= 0) {
        if (rows.range->isNull()) {
            conditions << sql.key + QStringLiteral(" IS NULL");
        } else {
            conditions << sql.key + QStringLiteral(" = ?");
            binds << *rows.range;
        }
    }
}

QString PostgresEngine::orderBy(const RowSet& rows, const Statements& sql,
                                Direction direction) const
{
    // Blank keys first, as the key index holds them; backwards, last.
    const bool forward = direction == Direction::Forward;
    const QString dir = forward ? QString() : QStringLiteral(" DESC");
    if (rows.orderField < 0)
        return QStringLiteral(" ORDER BY ") + identityColumn() + dir;
    return QStringLiteral(" ORDER BY ") + sql.key +
           (forward ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" DESC NULLS LAST")) +
           QStringLiteral(", ") + identityColumn() + dir;
}

RowData PostgresEngine::rowOf(const QSqlQuery& query, int fields) const
{
    RowData r;
    r.rowid = query.value(0).toLongLong();
    r.values.reserve(fields);
    for (int i = 0; i < fields; ++i)
        r.values << query.value(i + 1);
    return r;
}

std::optional<QString> PostgresEngine::placeColumns(const RowSet& rows, const Statements& sql,
                                                    const Span& span) const
{
    // Rows of one key (a range, the blank keys) run by identity alone.
    if (rows.orderField < 0 || rows.range || span.keys == Span::Keys::Blank)
        return identityColumn();
    // A place with a key keeps the rows without one out of the span, as Given does.
    if (span.keys == Span::Keys::Given || (span.from && span.from->key) ||
        (span.before && span.before->key))
        return sql.key + QStringLiteral(", ") + identityColumn();
    return std::nullopt; // blank keys and others in one span: no single place to compare
}

std::vector<RowData> PostgresEngine::selectRows(const RowSet& rows, const Statements& sql,
                                                const Span& span, const QStringList& conditions,
                                                const QVariantList& binds, Direction direction,
                                                int limit, qint64 skip)
{
    const QString where =
        conditions.isEmpty() ? QString()
                             : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    const QString order = orderBy(rows, sql, direction);
    const std::optional<QString> place = skip > 0 ? placeColumns(rows, sql, span) : std::nullopt;
    QString text;
    if (place) {
        // The rows skipped are stepped over in the order's index alone, which holds their
        // places (a table the server's vacuum has gone over needs no look at its rows), and
        // only the rows wanted are read from the table: each skipped row read whole was a
        // visit to the table's pages, several times as dear.
        const QString from =
            direction == Direction::Forward ? QStringLiteral(">=") : QStringLiteral("<=");
        text = QStringLiteral("SELECT %1 FROM %2%3%4 (%5) %6 (SELECT %7 FROM %2%3%8 LIMIT 1 "
                              "OFFSET ?)%8 LIMIT ?")
                   .arg(sql.columns, sql.from, where,
                        where.isEmpty() ? QStringLiteral(" WHERE") : QStringLiteral(" AND"), *place,
                        from, *place, order);
    } else {
        text = QStringLiteral("SELECT %1 FROM %2%3%4 LIMIT ? OFFSET ?")
                   .arg(sql.columns, sql.from, where, order);
    }
    QSqlQuery& q = statement(text);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (place) {
        for (const QVariant& b : binds)
            q.addBindValue(b);
        q.addBindValue(skip);
        q.addBindValue(limit);
    } else {
        q.addBindValue(limit);
        q.addBindValue(skip);
    }
    exec(q);
    std::vector<RowData> out;
    const int n = static_cast<int>(rows.fields.size());
    while (q.next())
        out.push_back(rowOf(q, n));
    q.finish();
    return out;
}

std::vector<RowData> PostgresEngine::readRows(const RowSet& rows, const Span& span,
                                              Direction direction, int limit, qint64 skip)
{
    const Statements& sql = statementsOf(rows);
    QStringList conditions;
    QVariantList binds;
    addConditions(rows, sql, span, conditions, binds);
    return selectRows(rows, sql, span, conditions, binds, direction, limit, skip);
}

std::vector<Place> PostgresEngine::placesEvery(const RowSet& rows, const Span& span, qint64 step,
                                               int count)
{
    if (step < 1 || count < 1)
        return {};
    // One statement: the span's first step × count rows along the index, numbered, every
    // step-th of them kept. The rows are read over the index as a page is.
    const Statements& sql = statementsOf(rows);
    const bool keyed = rows.orderField >= 0 && !rows.range && !rows.result;
    QStringList conditions;
    QVariantList binds;
    addConditions(rows, sql, span, conditions, binds);
    // The key is read wherever the order runs over it (within a range too).
    const QString columns =
        rows.orderField >= 0 ? identityColumn() + QStringLiteral(", ") + sql.key : identityColumn();
    const QString order = orderBy(rows, sql, Direction::Forward);
    QString run = QStringLiteral("SELECT %1 FROM %2").arg(columns, sql.from);
    if (!conditions.isEmpty())
        run += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    run += order + QStringLiteral(" LIMIT ?");
    const QString text =
        QStringLiteral("SELECT %1 FROM (SELECT %1, row_number() OVER (%2) AS n FROM (%3) AS run) "
                       "AS numbered WHERE n % ? = 0 ORDER BY n")
            .arg(columns, order.trimmed(), run);
    QSqlQuery& q = statement(text);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    q.addBindValue(step * count);
    q.addBindValue(step);
    exec(q);
    std::vector<Place> places;
    while (q.next())
        places.push_back(Place{keyed ? std::optional<QVariant>(q.value(1)) : std::nullopt,
                               q.value(0).toLongLong()});
    q.finish();
    return places;
}

std::optional<RowData> PostgresEngine::selectFirst(const RowSet& rows, const Statements& sql,
                                                   const QString& condition, const QVariant& value)
{
    QStringList conditions{condition};
    QVariantList binds{value};
    addConditions(rows, sql, Span{}, conditions, binds);
    auto found = selectRows(rows, sql, Span{}, conditions, binds, Direction::Forward, 1, 0);
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

std::optional<RowData> PostgresEngine::readRow(const RowSet& rows, qint64 rowid)
{
    return selectFirst(rows, statementsOf(rows), identityColumn() + QStringLiteral(" = ?"), rowid);
}

std::optional<RowData> PostgresEngine::firstWithKey(const RowSet& rows, const QVariant& key)
{
    const Statements& sql = statementsOf(rows);
    return selectFirst(rows, sql, sql.key + QStringLiteral(" = ?"), key);
}

qint64 PostgresEngine::countRows(const RowSet& rows, const Span& span)
{
    const Statements& sql = statementsOf(rows);
    QStringList conditions;
    QVariantList binds;
    addConditions(rows, sql, span, conditions, binds);
    if (rows.result && conditions.isEmpty())
        return resultRows(rows.table);
    QString text = QStringLiteral("SELECT count(*) FROM ") + sql.from;
    if (!conditions.isEmpty())
        text += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    QSqlQuery& q = statement(text);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    exec(q);
    const qint64 count = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return count;
}

bool PostgresEngine::scanRows(const RowSet& rows, const std::function<bool(const RowData&)>& take,
                              QString* failure)
{
    // Page by page along the order, from one snapshot of the database.
    const bool own = !inTransaction_;
    try {
        if (own)
            connection_->run(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        const std::vector<Span> spans = rows.orderField >= 0
                                            ? std::vector<Span>{Span::blank(), Span::given()}
                                            : std::vector<Span>{Span{}};
        for (Span span : spans) {
            for (;;) {
                const std::vector<RowData> page =
                    readRows(rows, span, Direction::Forward, scanPage, 0);
                for (const RowData& row : page) {
                    if (!take(row)) {
                        if (own)
                            connection_->run(QStringLiteral("COMMIT"));
                        return true;
                    }
                }
                if (page.size() < std::size_t(scanPage))
                    break;
                const RowData& last = page.back();
                Place place;
                place.rowid = last.rowid;
                if (span.keys == Span::Keys::Given)
                    place.key = last.values.value(rows.orderField);
                span.from = place;
                span.fromIncluded = false;
            }
        }
        if (own)
            connection_->run(QStringLiteral("COMMIT"));
    } catch (const Error& error) {
        if (own)
            connection_->rollback();
        if (failure)
            *failure = error.text();
        return false;
    }
    return true;
}

// Writing ----------------------------------------------------------------------------------

void PostgresEngine::requireSendable(const RowSet& table, const QVariantList& values) const
{
    for (int i = 0; i < values.size() && i < int(table.fields.size()); ++i) {
        if (values[i].typeId() == QMetaType::QString && values[i].toString().contains(QChar(0)))
            throw EngineError(ErrorKind::BadValue,
                              QStringLiteral("В значении поля %1 есть нулевой символ; такой текст "
                                             "не может быть записан в базу данных на сервере")
                                  .arg(QString::fromUtf8(table.fields[std::size_t(i)].name)));
    }
}

namespace
{

// The values a row-as-read condition (Statements::unchanged) takes: its identity, then every
// field as it was read.
void bindAsRead(QSqlQuery& q, const RowData& asRead)
{
    q.addBindValue(asRead.rowid);
    for (const QVariant& v : asRead.values)
        q.addBindValue(v);
}

// Inside a transaction a failed statement would spoil all of it on the server; each write
// there has a savepoint of its own, so that a refused one (a duplicate key) leaves the rest,
// as the embedded file does.
class WriteStep
{
public:
    WriteStep(Connection& connection, bool inTransaction)
        : connection_(connection), guarded_(inTransaction)
    {
        if (guarded_)
            connection_.run(QStringLiteral("SAVEPOINT kartoteka_write"));
    }
    void done()
    {
        if (guarded_)
            connection_.run(QStringLiteral("RELEASE SAVEPOINT kartoteka_write"));
        guarded_ = false;
    }
    ~WriteStep()
    {
        if (guarded_) {
            QSqlQuery undo(connection_.sql());
            undo.exec(QStringLiteral("ROLLBACK TO SAVEPOINT kartoteka_write"));
        }
    }

private:
    Connection& connection_;
    bool guarded_;
};

} // namespace

qint64 PostgresEngine::insertRow(const RowSet& table, const QVariantList& values)
{
    requireSendable(table, values);
    WriteStep step(*connection_, inTransaction_);
    QSqlQuery& q = statement(statementsOf(table).insert);
    for (const QVariant& v : values)
        q.addBindValue(v);
    exec(q, table.displayName);
    const qint64 rowid = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    step.done();
    return rowid;
}

bool PostgresEngine::updateRow(const RowSet& table, const RowData& asRead,
                               const QVariantList& values)
{
    requireSendable(table, values);
    WriteStep step(*connection_, inTransaction_);
    QSqlQuery& q = statement(statementsOf(table).update);
    for (const QVariant& v : values)
        q.addBindValue(v);
    bindAsRead(q, asRead);
    exec(q, table.displayName);
    const qint64 affected = q.numRowsAffected();
    q.finish();
    step.done();
    return affected > 0;
}

bool PostgresEngine::deleteRow(const RowSet& table, const RowData& asRead)
{
    const Statements& sql = statementsOf(table);
    QSqlQuery& q =
        statement(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(sql.from, identityColumn()));
    q.addBindValue(asRead.rowid);
    exec(q, table.displayName);
    const qint64 affected = q.numRowsAffected();
    q.finish();
    return affected > 0;
}

QString PostgresEngine::rowHolder(const RowSet& table, qint64 rowid)
{
    // A transaction that locked or changed the row left its id in the row's xmax and holds
    // the lock on that id until it ends; the lock's backend tells the login. (A savepoint's id
    // is let go with the savepoint: a row written under one has a holder nobody can tell.)
    // The server's own account of the login is named, not the name a workstation gives
    // itself (application_name), which nobody checks.
    const Statements& sql = statementsOf(table);
    QSqlQuery& q = statement(
        QStringLiteral("SELECT a.usename::text FROM pg_locks l JOIN pg_stat_activity a ON "
                       "a.pid = l.pid WHERE l.locktype = 'transactionid' AND l.granted AND "
                       "l.mode = 'ExclusiveLock' AND l.pid <> pg_backend_pid() AND "
                       "l.transactionid = (SELECT xmax FROM %1 WHERE %2 = ?) LIMIT 1")
            .arg(sql.from, identityColumn()));
    q.addBindValue(rowid);
    exec(q, table.displayName);
    const QString holder = q.next() ? q.value(0).toString() : QString();
    q.finish();
    return holder;
}

bool PostgresEngine::lockIfAsRead(const RowSet& table, const RowData& asRead, QString* changedBy)
{
    // The row lock holds it as it is until the transaction ends: no other workstation's
    // commit comes between the check and the write.
    const Statements& sql = statementsOf(table);
    const QString asReadNow =
        QStringLiteral("SELECT 1 FROM ") + sql.from + QStringLiteral(" WHERE ") + sql.unchanged;
    const auto found = [&](const QString& text) {
        QSqlQuery& q = statement(text);
        bindAsRead(q, asRead);
        exec(q, table.displayName);
        const bool unchanged = q.next();
        q.finish();
        return unchanged;
    };
    // Taken at once when nobody holds it. Neither this nor the look below fails, so that the
    // lock stays this transaction's own (not a savepoint's): its holder can be told by others.
    if (found(asReadNow + QStringLiteral(" FOR UPDATE SKIP LOCKED")))
        return true;
    if (!found(asReadNow))
        return false; // changed or removed since it was read
    // Another workstation's transaction holds it: whose is asked before waiting for it as
    // long as lock_timeout says, since a refusal names them.
    const QString holder = rowHolder(table, asRead.rowid);
    try {
        const bool unchanged = found(asReadNow + QStringLiteral(" FOR UPDATE"));
        // Its holder changed or removed it, and then let go.
        if (!unchanged && changedBy)
            *changedBy = holder;
        return unchanged;
    } catch (const EngineError& error) {
        if (error.kind() != ErrorKind::Busy || holder.isEmpty())
            throw;
        throw EngineError(
            ErrorKind::Busy,
            QStringLiteral("Запись таблицы %1 изменяет пользователь %2: она не изменена")
                .arg(table.displayName, holder),
            holder);
    }
}

void PostgresEngine::begin()
{
    soleWrite_ = false;
    connection_->run(QStringLiteral("BEGIN"));
    inTransaction_ = true;
}

void PostgresEngine::beginSoleWrite()
{
    // One statement is a transaction of its own on the server: all of it is stored, with its
    // journal entries and notices, or none. No BEGIN, savepoint or COMMIT is sent for it.
    soleWrite_ = true;
}

void PostgresEngine::commit()
{
    if (std::exchange(soleWrite_, false))
        return; // its write committed as it ran
    connection_->requireIdle();
    // A transaction the server has given up on would "commit" as a rollback: that is no commit.
    PGconn* conn = connection_->native();
    if (conn && PQtransactionStatus(conn) == PQTRANS_INERROR) {
        rollback();
        throw EngineError(ErrorKind::Other,
                          QStringLiteral("Изменения не записаны: сервер базы данных %1 отменил "
                                         "транзакцию после ошибки")
                              .arg(serverName(options_.settings)));
    }
    QSqlQuery query(connection_->sql());
    if (!connection_->exec(query, QStringLiteral("COMMIT"))) {
        rollback();
        fail(query);
    }
    inTransaction_ = false;
}

void PostgresEngine::rollback()
{
    // A sole write is a statement of its own: stored whole or not at all, whether it still
    // runs (asked by an event meanwhile) or failed.
    if (std::exchange(soleWrite_, false))
        return;
    if (connection_->busy())
        return; // asked by an event while a statement of the transaction runs
    inTransaction_ = false;
    connection_->rollback();
}

void PostgresEngine::beginSnapshot()
{
    connection_->run(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    inTransaction_ = true; // the reads go on inside it
}

void PostgresEngine::endSnapshot()
{
    if (connection_->busy())
        return;
    inTransaction_ = false;
    connection_->rollback();
}

QStringList PostgresEngine::committedElsewhere()
{
    QStringList tables;
    for (const CommittedChange& change : committedChanges()) {
        if (!tables.contains(change.table))
            tables << change.table;
    }
    return tables;
}

std::vector<CommittedChange> PostgresEngine::committedChanges()
{
    if (!feed_)
        return {};
    // Asked as an operation begins, between statements (refused while one runs): what is
    // left of one read one row at a time goes, so that the notices after it are read.
    connection_->requireIdle();
    connection_->settle();
    return feed_->take();
}

std::vector<CommittedChange> PostgresEngine::heardChanges()
{
    if (!feed_)
        return {};
    // A statement read one row at a time whose last rows nobody read leaves its end unread,
    // and libpq reads nothing after it, the notices included. Heard only while the program is
    // idle, when no statement is being read: what is left of one goes.
    connection_->settle();
    return feed_->heard();
}

int PostgresEngine::noticeSocket() const
{
    return feed_ ? feed_->socket() : -1;
}

void PostgresEngine::reconnect()
{
    // The new connection is made first: while the server is out of reach the old one stays,
    // and every statement on it is refused as disconnected.
    // The password typed at start-up is sent again; the user is asked only if it is refused.
    auto connection =
        std::make_unique<Connection>(options_.alias, options_.settings, QString(), &password_);
    requireUsable(*connection);
    if (options_.mode == EngineOptions::Mode::ReadOnly)
        connection->run(QStringLiteral("SET default_transaction_read_only = on"));
    // The result tables went with the old connection: the queries' results are made again.
    remakeResults(*connection);
    auto feed = std::make_unique<ChangeFeed>(*connection);
    // Prepared statements belong to the old connection.
    statements_.clear();
    feed_ = std::move(feed);
    connection_ = std::move(connection);
    inTransaction_ = false;
    soleWrite_ = false;
}

std::unique_ptr<ReachProbe> PostgresEngine::probeReach()
{
    return std::make_unique<ServerProbe>(options_.settings, connectTimeoutSeconds);
}

// Results ----------------------------------------------------------------------------------

QString PostgresEngine::resultRun(const QString& result, const ResultSpec& spec,
                                  std::optional<qint64> before, QVariantList& binds) const
{
    const TableDef& table = *spec.table;
    const QString key =
        table.keyField >= 0 ? quoted(table.fields[table.keyField].name) : identityColumn();
    QStringList columns;
    for (int column : spec.columns)
        columns << quoted(table.fields[column].name);
    // Numbered on after the rows the result holds.
    if (before)
        binds << *before;
    const QStringList where = resultConditions(spec, key, binds,
                                               [](const QString& field, const Filter& filter,
                                                  QStringList& conditions, QVariantList& values) {
                                                   conditions << likeCondition(field);
                                                   values << filter.value.toString();
                                               });
    const QString condition = where.isEmpty()
                                  ? QString()
                                  : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // Distinct rows by grouping, each in the place of its first key.
    const QString inner =
        spec.distinct
            ? QStringLiteral("SELECT %1, min(%2) AS kartoteka_key, min(%3) AS kartoteka_row "
                             "FROM %4%5 GROUP BY %1")
                  .arg(columns.join(u", "), key, identityColumn(), quoted(table.name), condition)
            : QStringLiteral("SELECT %1, %2 AS kartoteka_key, %3 AS kartoteka_row FROM %4%5")
                  .arg(columns.join(u", "), key, identityColumn(), quoted(table.name), condition);
    // In the table's key order or its reverse.
    const QString order = spec.descending
                              ? QStringLiteral("kartoteka_key DESC NULLS LAST, kartoteka_row DESC")
                              : QStringLiteral("kartoteka_key NULLS FIRST, kartoteka_row");
    const QString select =
        QStringLiteral("SELECT %1row_number() OVER (ORDER BY %2) AS %3, %4 FROM (%5) AS chosen")
            .arg(before ? QStringLiteral("?::bigint + ") : QString(), order, identityColumn(),
                 columns.join(u", "), inner);
    return (before ? QStringLiteral("INSERT INTO %1 ") : QStringLiteral("CREATE TEMP TABLE %1 AS "))
               .arg(quotedName(result)) +
           select;
}

QString PostgresEngine::createResult(const ResultSpec& spec)
{
    const QString result = QStringLiteral("kartoteka_result_%1").arg(++resultCounter);
    // Made and filled by one statement, which tells how many rows it wrote: the result's
    // count is known without a statement of its own. It waits for a table another
    // workstation holds: the user may cancel it.
    QVariantList binds;
    const qint64 rows =
        connection_->runWatched(resultRun(result, spec, std::nullopt, binds), binds);
    try {
        connection_->run(resultKey(result));
    } catch (const Error&) {
        try {
            connection_->run(QStringLiteral("DROP TABLE IF EXISTS pg_temp.") + quotedName(result));
        } catch (const Error&) {
            // the first failure is the one to report
        }
        throw;
    }
    results_[result].push_back(spec);
    knowResultRows(result, rows);
    return result;
}

QString PostgresEngine::resultKey(const QString& result) const
{
    // A result's rows are read by their numbers, page by page: without an index each page
    // read the whole result. Built once the table is filled, which costs less than keeping it
    // while the rows go in (a later run's rows go into it).
    return QStringLiteral("ALTER TABLE pg_temp.%1 ADD PRIMARY KEY (%2)")
        .arg(quotedName(result), identityColumn());
}

QString PostgresEngine::resultTable(const QString& result, const ResultSpec& spec) const
{
    const TableDef& table = *spec.table;
    QStringList columns;
    for (int column : spec.columns)
        columns << quoted(table.fields[column].name);
    return QStringLiteral("CREATE TEMP TABLE %1 AS SELECT 0::bigint AS %2, %3 FROM %4 "
                          "WITH NO DATA")
        .arg(quotedName(result), identityColumn(), columns.join(u", "), quoted(table.name));
}

qint64 PostgresEngine::resultRows(const QString& result)
{
    const auto known = resultRows_.constFind(result);
    if (known != resultRows_.constEnd())
        return *known;
    // A result's identities run 1 ... n: the largest is the count.
    return connection_
        ->value(QStringLiteral("SELECT coalesce(max(%1), 0) FROM %2")
                    .arg(identityColumn(), quotedName(result)))
        .toLongLong();
}

void PostgresEngine::addToResult(const QString& result, const ResultSpec& spec)
{
    QVariantList binds;
    const qint64 before = resultRows(result);
    const qint64 rows = connection_->runWatched(resultRun(result, spec, before, binds), binds);
    results_[result].push_back(spec);
    knowResultRows(result, before + rows);
}

void PostgresEngine::knowResultRows(const QString& result, qint64 rows)
{
    // A transaction's rollback would take the rows back (or the table): kept only for a
    // result written outside one.
    if (inTransaction_)
        resultRows_.remove(result);
    else
        resultRows_.insert(result, rows);
}

void PostgresEngine::remakeResults(Connection& connection)
{
    resultRows_.clear();
    for (auto& [result, made] : results_) {
        if (made.empty())
            continue;
        // Filled as it was, run by run, so that its rows keep their numbers where the cards
        // are as they were.
        std::size_t done = 0;
        qint64 rows = 0;
        try {
            for (; done < made.size(); ++done) {
                QVariantList binds;
                const std::optional<qint64> before =
                    done == 0 ? std::nullopt : std::optional<qint64>(rows);
                rows += connection.runWatched(resultRun(result, made[done], before, binds), binds);
            }
            connection.run(resultKey(result));
        } catch (const Error& error) {
            const auto* failure = dynamic_cast<const EngineError*>(&error);
            if (failure && failure->kind() == ErrorKind::Disconnected)
                throw;
            // Cancelled by the user, or refused: the result holds the runs made so far.
            qWarning().noquote() << error.text();
            if (done == 0) // the table is still there for its readers, empty
                connection.run(resultTable(result, made.front()));
            made.resize(done);
        }
        resultRows_.insert(result, rows);
    }
}

void PostgresEngine::dropResult(const QString& result)
{
    const QString name = quotedName(result);
    for (auto it = statements_.begin(); it != statements_.end();) {
        if (it.key().contains(name))
            it = statements_.erase(it);
        else
            ++it;
    }
    rowSets_.remove(result);
    results_.erase(result);
    resultRows_.remove(result);
    connection_->run(QStringLiteral("DROP TABLE IF EXISTS pg_temp.") + name);
}

std::optional<QVariant> PostgresEngine::keyAfter(const TableDef& table,
                                                 const std::optional<QVariant>& after, qint64 n)
{
    const QString key = quoted(table.fields[table.keyField].name);
    QSqlQuery& q =
        statement(QStringLiteral("SELECT %1 FROM %2 WHERE %1 %3 ORDER BY %1 LIMIT 1 OFFSET ?")
                      .arg(key, quoted(table.name),
                           after ? QStringLiteral("> ?") : QStringLiteral("IS NOT NULL")));
    if (after)
        q.addBindValue(*after);
    q.addBindValue(n - 1);
    exec(q);
    std::optional<QVariant> found;
    if (q.next())
        found = q.value(0);
    q.finish();
    return found;
}

// The tool ---------------------------------------------------------------------------------

std::unique_ptr<BulkWriter> PostgresEngine::bulkWriter(const TableDef& table)
{
    return makeBulkCopy(*this, *connection_, table);
}

void PostgresEngine::backup(const QString& path, const std::function<bool()>& stop)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw Error(QStringLiteral("Копия не сделана: не удаётся открыть %1").arg(path));
    try {
        dumpDatabase(options_.settings, fd, stop);
    } catch (...) {
        ::close(fd);
        throw;
    }
    const bool written = ::fsync(fd) == 0;
    ::close(fd);
    if (!written)
        throw Error(QStringLiteral("Копия не сделана: не удаётся записать %1").arg(path));
}

qint64 PostgresEngine::pruneJournal(const QDate& day)
{
    begin();
    try {
        const qint64 removed = db::postgres::pruneJournal(*connection_, day);
        commit();
        return removed;
    } catch (...) {
        rollback();
        throw;
    }
}

QStringList PostgresEngine::check()
{
    return checkLayout(*connection_);
}

QStringList PostgresEngine::checkCopy(const QString& path)
{
    return {QStringLiteral("%1: копию базы данных на сервере проверяет и восстанавливает "
                           "pg_restore")
                .arg(path)};
}

void PostgresEngine::restore(const QString& path)
{
    throw Error(QStringLiteral("%1 не возвращена в базу данных %2: копию базы данных на сервере "
                               "восстанавливает её владелец командой pg_restore")
                    .arg(path, serverName(options_.settings)));
}

} // namespace db::postgres
