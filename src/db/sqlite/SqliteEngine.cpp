#include "SqliteEngine.h"

#include "FoldedLike.h"
#include "Journal.h"
#include "NetworkShare.h"
#include "SearchIndex.h"
#include "db/Database.h"
#include "db/ResultConditions.h"
#include "db/StatementWatch.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db::sqlite
{

namespace
{

// SQLite's primary result codes (the low byte of an extended code).
constexpr int sqliteBusy = 5;
constexpr int sqliteLocked = 6;
constexpr int sqliteReadOnly = 8;
constexpr int sqliteCorrupt = 11;
constexpr int sqliteConstraint = 19;
constexpr int sqliteTooBig = 18;
constexpr int sqliteNotADatabase = 26;

// How long a statement waits for a lock held by another program.
constexpr int busyTimeoutMs = SqliteEngine::lockWaitMs;

// The connection's page cache, in KiB: large enough to keep the key index of a million cards
// (about 13 MiB) and the upper levels of its table in memory, so that a search by key does not
// grow dearer with the table; small enough that with every grid of the program open on a
// million cards the program stays within 150 MiB. Pages are only taken as they are read.
constexpr int pageCacheKiB = 32 * 1024;

int connectionCounter = 0;
int resultCounter = 0;

// Personnel data is for its owner alone: the database directory is created 0700, whatever the
// umask. An existing directory keeps its mode, with a warning when others may look into it.
bool makePrivateDirectory(const QString& directory)
{
    const QByteArray path = QFile::encodeName(directory);
    struct stat existing {
    };
    if (::stat(path.constData(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        if (existing.st_mode & 077)
            qWarning().noquote()
                << QStringLiteral("kartoteka: warning: the database directory %1 is open to "
                                  "other users of this computer (mode %2); chmod 700 keeps the "
                                  "personnel data private")
                       .arg(QDir::toNativeSeparators(directory))
                       .arg(existing.st_mode & 07777, 4, 8, QLatin1Char('0'));
        return true;
    }
    if (!QDir().mkpath(QFileInfo(directory).absolutePath()))
        return false;
    if (::mkdir(path.constData(), 0700) == 0) {
        ::chmod(path.constData(), 0700); // the umask may have taken bits away
        return true;
    }
    // Another program may have made it this moment.
    return errno == EEXIST && QFileInfo(directory).isDir();
}

// A new database file is made 0600 before SQLite opens it, never through a symbolic link:
// SQLite would follow a dangling one and make the file at its target with its default mode.
// Returns false when the name is a symbolic link to nothing.
bool makePrivateFile(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
        return true;
    }
    // It exists, or SQLite reports why it cannot be made; a link to an existing file is
    // opened as that file.
    struct stat link {
    };
    struct stat target {
    };
    return !(errno == EEXIST && ::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode) &&
             ::stat(path.constData(), &target) != 0);
}

QString columnType(const FieldDef& field)
{
    return field.isNumber() ? QStringLiteral("INTEGER") : QStringLiteral("TEXT");
}

} // namespace

QString databaseFileName()
{
    return QStringLiteral("kartoteka.sqlite");
}

SqliteEngine::SqliteEngine(const EngineOptions& options)
    : options_(options),
      connectionName_(QStringLiteral("kartoteka-%1-%2").arg(options.alias).arg(++connectionCounter))
{
    const QString& path = options.settings.path;
    directory_ = path.isEmpty() ? options.defaultDirectory : QDir::cleanPath(path);
    filePath_ = directory_ + QLatin1Char('/') + databaseFileName();
}

SqliteEngine::SqliteEngine(const EngineOptions& options, const QString& path)
    : SqliteEngine(options)
{
    filePath_ = path;
    directory_ = QFileInfo(path).absolutePath();
}

SqliteEngine::~SqliteEngine()
{
    statements_.clear();
    if (connection_.isValid())
        connection_.close();
    connection_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

void SqliteEngine::connect()
{
    using Mode = EngineOptions::Mode;
    const bool creating = options_.mode == Mode::Program || options_.mode == Mode::Init;
    const QFileInfo file(filePath_);
    if (!creating && !file.exists())
        throw EngineError(
            ErrorKind::NoDatabase,
            QStringLiteral("The database '%1' does not exist (%2)").arg(options_.alias, filePath_));
    if (creating && !makePrivateDirectory(directory_))
        throw Error(
            QStringLiteral("Cannot open the database '%1': the directory %2 cannot be created")
                .arg(options_.alias, directory_));
    if (file.exists() && !file.isFile())
        throw Error(QStringLiteral("Cannot open the database '%1': %2 is not a file")
                        .arg(options_.alias, filePath_));
    // SQLite gives its -wal and -shm files the mode of the database file.
    if (creating && !makePrivateFile(filePath_))
        throw Error(QStringLiteral("Cannot open the database '%1': %2 is a symbolic link to a "
                                   "file that does not exist; the database is not created "
                                   "through it. Remove the link or point the alias at the "
                                   "real folder")
                        .arg(options_.alias, QDir::toNativeSeparators(filePath_)));
    connection_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    connection_.setDatabaseName(filePath_);
    // A second program on the same file waits a few seconds for its lock, then fails clearly.
    QString connectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
    if (options_.mode == Mode::ReadOnly)
        connectOptions = QStringLiteral("QSQLITE_OPEN_READONLY;") + connectOptions;
    connection_.setConnectOptions(connectOptions);
    if (!connection_.open()) {
        const QString why = connection_.lastError().driverText();
        if (options_.mode == Mode::ReadOnly)
            throw EngineError(ErrorKind::Other, why);
        throw Error(QStringLiteral("Cannot open the database '%1' (%2): %3")
                        .arg(options_.alias, filePath_, why));
    }
    // The file as opened, so that a write after it was removed or replaced is refused.
    struct stat opened {
    };
    if (::stat(QFile::encodeName(filePath_).constData(), &opened) == 0) {
        fileDevice_ = opened.st_dev;
        fileInode_ = opened.st_ino;
    }
    registerFoldedLike(connection_);
    registerJournalFunctions(connection_);
    watchStatements();
    // A file this user may only read is opened for reading: its windows show the cards and
    // refuse every change before trying it.
    readOnly_ = options_.mode == Mode::ReadOnly ||
                ::access(QFile::encodeName(filePath_).constData(), W_OK) != 0;
    if (options_.mode == Mode::ReadOnly)
        return; // it changes nothing, the journal's mode included
    // Every acknowledged write survives a crash or a power cut.
    switchToWal();
    exec(QStringLiteral("PRAGMA synchronous=FULL"));
    exec(QStringLiteral("PRAGMA cache_size=-%1").arg(pageCacheKiB));
    // Said to the program's user once, on opening: the tool's commands run one at a time.
    if (options_.mode == Mode::Program && onNetworkShare(directory_))
        warnings_ << networkShareWarning(filePath_);
    if (creating) {
        createMissingTables();
        ensureSearchIndex();
    }
    ensureJournal();
    sequence_.opened(connection_);
    committedElsewhere();
}

namespace
{

QString replacedMessage(const QString& file, const QString& alias)
{
    return QStringLiteral("The database file %1 of the alias '%2' was replaced from outside "
                          "while the program was running (a copy put over it); nothing is "
                          "written to it. Start the program again; a backup is put back with "
                          "kartoteka-db restore")
        .arg(QDir::toNativeSeparators(file), alias);
}

} // namespace

void SqliteEngine::requireOwnFile()
{
    if (sequence_.replaced())
        throw Error(replacedMessage(filePath_, options_.alias));
    struct stat now {
    };
    const bool same = ::stat(QFile::encodeName(filePath_).constData(), &now) == 0 &&
                      now.st_dev == fileDevice_ && now.st_ino == fileInode_;
    if (!same)
        throw Error(QStringLiteral("The database file %1 of the alias '%2' was removed or "
                                   "replaced while the program was running; nothing is written "
                                   "to it. Start the program again")
                        .arg(QDir::toNativeSeparators(filePath_), options_.alias));
}

void SqliteEngine::switchToWal()
{
    // Changing the journal mode does not wait for a lock held by a program that is creating
    // the same database at this moment; it waits here as long as any other statement would.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QSqlQuery q(connection_);
        if (q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            return;
        if (classify(q.lastError()) != ErrorKind::Busy || waited.elapsed() >= busyTimeoutMs)
            fail(QString(), &q);
        QThread::msleep(10);
    }
}

void SqliteEngine::createMissingTables()
{
    const auto missingTables = [this] {
        QStringList existing;
        QSqlQuery q(connection_);
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
            fail(QStringLiteral("Cannot read the database '%1'").arg(options_.alias), &q);
        while (q.next())
            existing << q.value(0).toString();
        QList<const TableDef*> missing;
        for (const TableDef& table : allTables()) {
            if (!existing.contains(QString::fromUtf8(table.name), Qt::CaseInsensitive))
                missing << &table;
        }
        return missing;
    };
    // A database that has all its tables is only read here: opening it does not wait for the
    // lock of a program that is writing to it.
    if (missingTables().isEmpty())
        return;
    // The list of tables is read again inside the writing transaction, so that a second program
    // creating the same database at this moment is either wholly before or wholly after.
    begin();
    try {
        for (const TableDef* missing : missingTables()) {
            const TableDef& table = *missing;
            QStringList columns;
            for (const FieldDef& field : table.fields)
                columns << quoted(field.name) + QLatin1Char(' ') + columnType(field);
            exec(QStringLiteral("CREATE TABLE %1 (%2)")
                     .arg(quoted(table.name), columns.join(u", ")));
            if (table.keyField >= 0) {
                const QString index = QString::fromUtf8(table.name) + QStringLiteral(" key");
                exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                         .arg(table.key == KeyKind::Unique ? QStringLiteral("UNIQUE ") : QString(),
                              quoted(index.toUtf8().constData()), quoted(table.name),
                              quoted(table.fields[table.keyField].name)));
            }
            const auto fixed = Database::fixedContents(QString::fromUtf8(table.name));
            for (const auto& [number, text] : fixed) {
                QSqlQuery& insert = statement(
                    QStringLiteral("INSERT INTO %1 VALUES (?, ?)").arg(quoted(table.name)));
                insert.addBindValue(number);
                insert.addBindValue(text);
                exec(insert);
            }
        }
        commit();
    } catch (...) {
        rollback();
        throw;
    }
}

bool SqliteEngine::searchIndexed() const
{
    if (!searchIndexed_)
        searchIndexed_ = search_index::present(connection_);
    return *searchIndexed_;
}

void SqliteEngine::ensureSearchIndex()
{
    searchIndexed_ = search_index::present(connection_);
    if ((*searchIndexed_ && search_index::current(connection_)) || damaged_)
        return;
    // The first program that finds the index missing (or made by an earlier version) builds
    // it, in one transaction that finds it so again; a file it cannot write to (or one another
    // program keeps writing to) is searched card by card, or through the earlier index.
    QSqlQuery transaction(connection_);
    if (!transaction.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return;
    try {
        if (!search_index::current(connection_))
            search_index::build(connection_, options_.indexProgress);
        if (!transaction.exec(QStringLiteral("COMMIT")))
            throw Error(transaction.lastError().databaseText());
        searchIndexed_ = true;
    } catch (const Error& error) {
        QSqlQuery(connection_).exec(QStringLiteral("ROLLBACK"));
        qWarning("kartoteka: the search index of the database '%s' was not built (%s); searches "
                 "read every card",
                 qPrintable(options_.alias), qPrintable(error.text()));
    }
}

// Statements -------------------------------------------------------------------------------

QSqlQuery& SqliteEngine::statement(const QString& sql)
{
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
        auto query = std::make_shared<QSqlQuery>(connection_);
        query->setForwardOnly(true);
        if (!query->prepare(sql))
            fail(QStringLiteral("Cannot prepare a statement"), query.get());
        found = statements_.insert(sql, query);
    }
    return **found;
}

namespace
{

// Asked every thousand steps of SQLite's machine while a statement runs: a statement the user
// cancelled is interrupted.
int askWatch(void* engine)
{
    WatchedStatement* watched = static_cast<SqliteEngine*>(engine)->watched();
    return watched && watched->poll() ? 1 : 0;
}

// Asked while a statement waits for another program's lock, in place of SQLite's own wait:
// as long, and ended at once when the user cancels it.
int waitForLock(void* engine, int tries)
{
    auto* self = static_cast<SqliteEngine*>(engine);
    if (tries == 0)
        self->lockWait().start();
    if (self->lockWait().elapsed() >= SqliteEngine::lockWaitMs)
        return 0;
    if (WatchedStatement* watched = self->watched(); watched && watched->poll())
        return 0;
    sqlite3_sleep(10);
    return 1;
}

} // namespace

void SqliteEngine::watchStatements()
{
    const QVariant handle = connection_.driver() ? connection_.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    sqlite3* sqlite = *static_cast<sqlite3* const*>(handle.constData());
    sqlite3_progress_handler(sqlite, 1000, &askWatch, this);
    sqlite3_busy_handler(sqlite, &waitForLock, this);
}

bool SqliteEngine::watchedExec(QSqlQuery& query, const QString* sql)
{
    // A statement asked for by an event that a long statement's watch let through waits:
    // the connection runs one at a time.
    if (watched_)
        throw EngineError(ErrorKind::Busy, stillRunningMessage());
    WatchedStatement watch;
    watched_ = &watch;
    const bool done = sql ? query.exec(*sql) : query.exec();
    watched_ = nullptr;
    if (!done && watch.cancelled()) {
        query.finish();
        throw EngineError(ErrorKind::Cancelled, cancelledMessage());
    }
    return done;
}

void SqliteEngine::exec(QSqlQuery& query)
{
    if (!watchedExec(query, nullptr))
        fail(QString(), &query);
}

void SqliteEngine::exec(const QString& sql)
{
    QSqlQuery query(connection_);
    if (!watchedExec(query, &sql))
        fail(QString(), &query);
}

void SqliteEngine::execute(const QString& sql, const QVariantList& binds)
{
    if (binds.isEmpty())
        exec(sql);
    else
        execOnce(sql, binds);
}

namespace
{

// The rows of a kept statement, finished when they are no longer read.
class SqliteSelectedRows final : public SelectedRows
{
public:
    SqliteSelectedRows(SqliteEngine& engine, QSqlQuery& query) : engine_(engine), query_(query) {}
    ~SqliteSelectedRows() override { query_.finish(); }
    bool next() override
    {
        if (query_.next())
            return true;
        if (query_.lastError().isValid())
            engine_.fail(QString(), &query_);
        return false;
    }
    QVariant value(int column) const override { return query_.value(column); }

private:
    SqliteEngine& engine_;
    QSqlQuery& query_;
};

} // namespace

std::unique_ptr<SelectedRows> SqliteEngine::select(const QString& sql, const QVariantList& binds)
{
    QSqlQuery& q = statement(sql);
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds[i]);
    exec(q);
    return std::make_unique<SqliteSelectedRows>(*this, q);
}

void SqliteEngine::execOnce(const QString& sql, const QVariantList& binds)
{
    QSqlQuery query(connection_);
    if (!query.prepare(sql))
        fail(QString(), &query);
    for (const QVariant& b : binds)
        query.addBindValue(b);
    exec(query);
}

ErrorKind SqliteEngine::classify(const QSqlError& error) const
{
    switch (error.nativeErrorCode().toInt() & 0xff) {
    case sqliteBusy:
    case sqliteLocked:
        return ErrorKind::Busy;
    case sqliteConstraint:
        return ErrorKind::DuplicateKey;
    case sqliteTooBig:
        return ErrorKind::BadValue;
    case sqliteReadOnly:
        return ErrorKind::NotPermitted;
    case sqliteCorrupt:
    case sqliteNotADatabase:
        return ErrorKind::Damaged;
    default:
        return ErrorKind::Other;
    }
}

void SqliteEngine::fail(const QString& what, const QSqlQuery* query)
{
    const QSqlError error = query ? query->lastError() : connection_.lastError();
    const ErrorKind kind = classify(error);
    const QString sqliteText = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    if (kind == ErrorKind::Damaged) {
        markDamaged();
        // A copy put over the file reads as damaged pages; it is named for what it is.
        if (sequence_.replacedFromOutside(connection_))
            throw EngineError(ErrorKind::Damaged, replacedMessage(filePath_, options_.alias));
    }
    if (damaged_)
        throw EngineError(ErrorKind::Damaged, damagedMessage(sqliteText));
    const QString text =
        kind == ErrorKind::Busy ? Error::locked(options_.alias).text() : sqliteText;
    throw EngineError(kind, what.isEmpty() ? text : what + QStringLiteral(": ") + text);
}

void SqliteEngine::markDamaged()
{
    if (damaged_)
        return;
    damaged_ = true;
    // From now on SQLite itself refuses every write on this connection.
    QSqlQuery q(connection_);
    q.exec(QStringLiteral("PRAGMA query_only=1"));
}

QString SqliteEngine::damagedMessage(const QString& sqliteText) const
{
    const QString check = options_.alias == QLatin1String("s")
                              ? QStringLiteral("kartoteka-db check")
                              : QStringLiteral("kartoteka-db check --alias %1").arg(options_.alias);
    return QStringLiteral("The database file %1 of the alias '%2' is damaged (%3); nothing is "
                          "written to it. Check it with %4")
        .arg(QDir::toNativeSeparators(filePath_), options_.alias, sqliteText, check);
}

// Reading ----------------------------------------------------------------------------------

const SqliteEngine::Statements& SqliteEngine::statementsOf(const RowSet& rows)
{
    auto found = rowSets_.constFind(rows.table);
    if (found != rowSets_.constEnd())
        return *found;
    const QByteArray name = rows.table.toUtf8();
    Statements sql;
    sql.from =
        rows.result ? QStringLiteral("temp.") + quoted(name.constData()) : quoted(name.constData());
    QStringList columns;
    QStringList marks;
    QStringList sets;
    QStringList same{QStringLiteral("rowid = ?")};
    for (const FieldDef& f : rows.fields) {
        const QString name = quoted(f.name);
        columns << name;
        marks << QStringLiteral("?");
        sets << name + QStringLiteral(" = ?");
        same << name + QStringLiteral(" IS ?");
    }
    sql.select = QStringLiteral("SELECT rowid, %1 FROM %2").arg(columns.join(u", "), sql.from);
    sql.insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(sql.from, columns.join(u", "), marks.join(u", "));
    sql.unchanged = same.join(QStringLiteral(" AND "));
    sql.update =
        QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(sql.from, sets.join(u", "), sql.unchanged);
    if (rows.orderField >= 0)
        sql.key = quoted(rows.fields[rows.orderField].name);
    return *rowSets_.insert(rows.table, sql);
}

QString SqliteEngine::compare(const Statements& sql, const char* op, const Place& at,
                              QVariantList& binds) const
{
    if (at.key) {
        binds << *at.key << at.rowid;
        return QStringLiteral("(%1, rowid) %2 (?, ?)").arg(sql.key, QLatin1String(op));
    }
    binds << at.rowid;
    return QStringLiteral("rowid %1 ?").arg(QLatin1String(op));
}

void SqliteEngine::addConditions(const RowSet& rows, const Statements& sql, const Span& span,
                                 QStringList& conditions, QVariantList& binds) const
{
    if (span.keys == Span::Keys::Blank)
        conditions << sql.key + QStringLiteral(" IS NULL");
    else if (span.keys == Span::Keys::Given)
        conditions << sql.key + QStringLiteral(" IS NOT NULL");
    if (span.from)
        conditions << compare(sql, span.fromIncluded ? ">=" : ">", *span.from, binds);
    if (span.before)
        conditions << compare(sql, "<", *span.before, binds);
    if (rows.range && rows.orderField >= 0) {
        conditions << sql.key + QStringLiteral(" IS ?");
        binds << *rows.range;
    }
}

QString SqliteEngine::orderBy(const RowSet& rows, const Statements& sql, Direction direction) const
{
    const QString dir = direction == Direction::Forward ? QString() : QStringLiteral(" DESC");
    if (rows.orderField < 0)
        return QStringLiteral(" ORDER BY rowid") + dir;
    return QStringLiteral(" ORDER BY ") + sql.key + dir + QStringLiteral(", rowid") + dir;
}

std::vector<RowData> SqliteEngine::select(const RowSet& rows, const Statements& sql,
                                          QStringList conditions, QVariantList binds,
                                          Direction direction, int limit, qint64 skip)
{
    QString text = sql.select;
    if (!conditions.isEmpty())
        text += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    text += orderBy(rows, sql, direction) + QStringLiteral(" LIMIT ? OFFSET ?");
    QSqlQuery& q = statement(text);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    q.addBindValue(limit);
    q.addBindValue(skip);
    exec(q);
    std::vector<RowData> out;
    const int n = static_cast<int>(rows.fields.size());
    while (q.next()) {
        RowData r;
        r.rowid = q.value(0).toLongLong();
        r.values.reserve(n);
        for (int i = 0; i < n; ++i)
            r.values << q.value(i + 1);
        out.push_back(std::move(r));
    }
    q.finish();
    return out;
}

std::vector<RowData> SqliteEngine::readRows(const RowSet& rows, const Span& span,
                                            Direction direction, int limit, qint64 skip)
{
    const Statements& sql = statementsOf(rows);
    QStringList conditions;
    QVariantList binds;
    addConditions(rows, sql, span, conditions, binds);
    return select(rows, sql, std::move(conditions), std::move(binds), direction, limit, skip);
}

std::optional<RowData> SqliteEngine::selectFirst(const RowSet& rows, const Statements& sql,
                                                 const QString& condition, const QVariant& value)
{
    QStringList conditions{condition};
    QVariantList binds{value};
    addConditions(rows, sql, Span{}, conditions, binds);
    auto found =
        select(rows, sql, std::move(conditions), std::move(binds), Direction::Forward, 1, 0);
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

std::optional<RowData> SqliteEngine::readRow(const RowSet& rows, qint64 rowid)
{
    return selectFirst(rows, statementsOf(rows), QStringLiteral("rowid = ?"), rowid);
}

std::optional<RowData> SqliteEngine::firstWithKey(const RowSet& rows, const QVariant& key)
{
    const Statements& sql = statementsOf(rows);
    return selectFirst(rows, sql, sql.key + QStringLiteral(" = ?"), key);
}

qint64 SqliteEngine::countRows(const RowSet& rows, const Span& span)
{
    const Statements& sql = statementsOf(rows);
    QStringList conditions;
    QVariantList binds;
    addConditions(rows, sql, span, conditions, binds);
    QString text;
    if (rows.result && conditions.isEmpty()) {
        // Rowids run 1 ... n: the largest is the count, read from the end of the tree.
        text = QStringLiteral("SELECT max(rowid) FROM ") + sql.from;
    } else {
        text = QStringLiteral("SELECT COUNT(*) FROM ") + sql.from;
        if (!conditions.isEmpty())
            text += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    }
    QSqlQuery& q = statement(text);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    exec(q);
    const qint64 count = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return count;
}

bool SqliteEngine::scanRows(const RowSet& rows, const std::function<bool(const RowData&)>& take,
                            QString* failure)
{
    const Statements& sql = statementsOf(rows);
    QStringList conditions;
    QVariantList binds;
    addConditions(rows, sql, Span{}, conditions, binds);
    QString text = sql.select;
    if (!conditions.isEmpty())
        text += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    text += orderBy(rows, sql, Direction::Forward);
    QSqlQuery& q = statement(text);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    exec(q); // not even the first row could be read: thrown
    const int n = static_cast<int>(rows.fields.size());
    RowData r;
    bool going = true;
    while (going && q.next()) {
        r.rowid = q.value(0).toLongLong();
        r.values.clear();
        for (int i = 0; i < n; ++i)
            r.values << q.value(i + 1);
        going = take(r);
    }
    // A row that cannot be read (a damaged file) ends the walk as the last row does.
    if (going && q.lastError().isValid()) {
        try {
            fail(QString(), &q);
        } catch (const Error& error) {
            if (failure)
                *failure = error.text();
        }
        q.finish();
        return false;
    }
    q.finish();
    return true;
}

// Writing ----------------------------------------------------------------------------------

void SqliteEngine::write(QSqlQuery& query)
{
    if (watchedExec(query, nullptr))
        return;
    query.finish();
    if (classify(query.lastError()) == ErrorKind::DuplicateKey)
        throw EngineError(ErrorKind::DuplicateKey, query.lastError().databaseText());
    fail(QString(), &query); // the engine's message, without running the write again
}

qint64 SqliteEngine::insertRow(const RowSet& table, const QVariantList& values)
{
    requireWritable();
    QSqlQuery& q = statement(statementsOf(table).insert);
    for (const QVariant& v : values)
        q.addBindValue(v);
    write(q);
    const qint64 rowid = q.lastInsertId().toLongLong();
    q.finish();
    return rowid;
}

bool SqliteEngine::updateRow(const RowSet& table, const RowData& asRead, const QVariantList& values)
{
    requireWritable();
    QSqlQuery& q = statement(statementsOf(table).update);
    for (const QVariant& v : values)
        q.addBindValue(v);
    q.addBindValue(asRead.rowid);
    for (const QVariant& v : asRead.values)
        q.addBindValue(v);
    write(q);
    const qint64 affected = q.numRowsAffected();
    q.finish();
    return affected > 0;
}

bool SqliteEngine::deleteRow(const RowSet& table, const RowData& asRead)
{
    requireWritable();
    const Statements& sql = statementsOf(table);
    // SQLite gives the rowid of a removed last row to the next row stored: the key tells a
    // row stored since under the same rowid.
    const bool keyed = table.orderField >= 0;
    QSqlQuery& q = statement(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(sql.from) +
                             (keyed ? QStringLiteral(" AND %1 IS ?").arg(sql.key) : QString()));
    q.addBindValue(asRead.rowid);
    if (keyed)
        q.addBindValue(asRead.values.value(table.orderField));
    exec(q);
    const qint64 affected = q.numRowsAffected();
    q.finish();
    return affected > 0;
}

bool SqliteEngine::lockIfAsRead(const RowSet& table, const RowData& asRead, QString* changedBy)
{
    Q_UNUSED(changedBy); // another program's writes to the file are not told apart
    // Inside a writing transaction the file has one writer, this one: the row stays as it is.
    const Statements& sql = statementsOf(table);
    QSqlQuery& q = statement(QStringLiteral("SELECT 1 FROM ") + sql.from +
                             QStringLiteral(" WHERE ") + sql.unchanged);
    q.addBindValue(asRead.rowid);
    for (const QVariant& v : asRead.values)
        q.addBindValue(v);
    exec(q);
    const bool unchanged = q.next();
    q.finish();
    return unchanged;
}

bool SqliteEngine::mayWrite(const QString& table) const
{
    Q_UNUSED(table);
    return !readOnly_;
}

void SqliteEngine::requireWritable()
{
    // A writing transaction checked the file when it began.
    if (!inTransaction_)
        requireOwnFile();
}

void SqliteEngine::begin()
{
    requireOwnFile();
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (!sequence_.checkAndAdvance(connection_)) {
        QSqlQuery(connection_).exec(QStringLiteral("ROLLBACK"));
        throw Error(replacedMessage(filePath_, options_.alias));
    }
    inTransaction_ = true;
}

void SqliteEngine::commit()
{
    QSqlQuery query(connection_);
    inTransaction_ = false;
    if (!query.exec(QStringLiteral("COMMIT"))) {
        // Nothing of the transaction is stored (a full disk, a failed write): it is rolled
        // back, whether or not SQLite did so already. Left open, it would take every later
        // write and store none of them.
        rollback();
        fail(QString(), &query);
    }
    sequence_.committed();
}

void SqliteEngine::rollback()
{
    sequence_.rolledBack();
    inTransaction_ = false;
    QSqlQuery query(connection_);
    query.exec(QStringLiteral("ROLLBACK"));
}

void SqliteEngine::beginSnapshot()
{
    // A deferred transaction reads from the file as its first read finds it: that read is
    // made now.
    exec(QStringLiteral("BEGIN"));
    QSqlQuery& q = statement(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
    exec(q);
    q.next();
    q.finish();
}

void SqliteEngine::endSnapshot()
{
    QSqlQuery(connection_).exec(QStringLiteral("ROLLBACK"));
}

QStringList SqliteEngine::committedElsewhere()
{
    QSqlQuery& q = statement(QStringLiteral("PRAGMA data_version"));
    exec(q);
    const qint64 version = q.next() ? q.value(0).toLongLong() : dataVersion_;
    q.finish();
    const bool changed = dataVersion_ != -1 && version != dataVersion_;
    dataVersion_ = version;
    QStringList tables;
    if (changed) {
        for (const TableDef& table : allTables())
            tables << QString::fromUtf8(table.name);
    }
    return tables;
}

// Results ----------------------------------------------------------------------------------

QString SqliteEngine::resultSelect(const ResultSpec& spec, QVariantList& binds) const
{
    const TableDef& table = *spec.table;
    const QString key = table.keyField >= 0 ? quoted(table.fields[table.keyField].name) : QString();
    QStringList select;
    for (int column : spec.columns)
        select << quoted(table.fields[column].name);
    const QStringList where = resultConditions(
        spec, key, binds,
        [&](const QString& field, const Filter& filter, QStringList& conditions,
            QVariantList& values) {
            conditions << QStringLiteral("folded_like(?, ") + field + QLatin1Char(')');
            values << filter.value.toString();
            // The search index names the cards that can match, read only over the step's
            // keys; the folded LIKE decides. Cards without a key are not in the index: they
            // are in a range of their own (see createResult).
            QVariant match;
            const QString keys =
                !(spec.keys && spec.keys->blank) && searchIndexed()
                    ? search_index::narrowing(QString::fromUtf8(table.name),
                                              QString::fromUtf8(table.fields[filter.field].name),
                                              filter.value.toString(), &match)
                    : QString();
            if (!keys.isEmpty()) {
                QString range;
                QVariantList rangeBinds;
                if (spec.keys && spec.keys->after) {
                    range += QStringLiteral(" AND rowid > ?");
                    rangeBinds << *spec.keys->after;
                }
                if (spec.keys && spec.keys->upTo) {
                    range += QStringLiteral(" AND rowid <= ?");
                    rangeBinds << *spec.keys->upTo;
                }
                conditions << QStringLiteral("%1 IN (%2%3)").arg(key, keys, range);
                values << match << rangeBinds;
            }
        });
    QString sql = QStringLiteral("SELECT %1%2 FROM %3")
                      .arg(spec.distinct ? QStringLiteral("DISTINCT ") : QString(),
                           select.join(u", "), quoted(table.name));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // Results in the order of the table's key, as the table itself shows them.
    if (!key.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + key +
               (spec.descending ? QStringLiteral(" DESC") : QString());
    return sql;
}

bool SqliteEngine::narrowed(const ResultSpec& spec) const
{
    if (!searchIndexed())
        return false;
    for (const Filter& filter : spec.filters) {
        QVariant match;
        if (filter.op == Filter::Op::Like &&
            !search_index::narrowing(QString::fromUtf8(spec.table->name),
                                     QString::fromUtf8(spec.table->fields[filter.field].name),
                                     filter.value.toString(), &match)
                 .isEmpty())
            return true;
    }
    return false;
}

QString SqliteEngine::createResult(const ResultSpec& spec)
{
    if (!spec.keys && narrowed(spec)) {
        // The cards without a key first, as the key's order has them, compared one by one;
        // then those the index names.
        ResultSpec blank = spec;
        blank.keys = KeyRange{true, std::nullopt, std::nullopt};
        const QString result = createResult(blank);
        ResultSpec keyed = spec;
        keyed.keys = KeyRange{false, std::nullopt, std::nullopt};
        addToResult(result, keyed);
        return result;
    }
    QVariantList binds;
    const QString sql = resultSelect(spec, binds);
    const QString result = QStringLiteral("kartoteka_result_%1").arg(++resultCounter);
    const QByteArray name = result.toUtf8();
    execOnce(QStringLiteral("CREATE TEMP TABLE %1 AS %2").arg(quoted(name.constData()), sql),
             binds);
    return result;
}

void SqliteEngine::addToResult(const QString& result, const ResultSpec& spec)
{
    QVariantList binds;
    const QString sql = resultSelect(spec, binds);
    const QByteArray name = result.toUtf8();
    execOnce(QStringLiteral("INSERT INTO temp.%1 %2").arg(quoted(name.constData()), sql), binds);
}

std::optional<QVariant> SqliteEngine::keyAfter(const TableDef& table,
                                               const std::optional<QVariant>& after, qint64 n)
{
    // Over the key's index alone.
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

void SqliteEngine::dropResult(const QString& result)
{
    const QByteArray name = result.toUtf8();
    const QString quotedName = quoted(name.constData());
    for (auto it = statements_.begin(); it != statements_.end();) {
        if (it.key().contains(quotedName))
            it = statements_.erase(it);
        else
            ++it;
    }
    rowSets_.remove(result);
    exec(QStringLiteral("DROP TABLE IF EXISTS temp.") + quotedName);
}

} // namespace db::sqlite
