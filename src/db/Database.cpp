#include "Database.h"

#include "AliasSettings.h"
#include "Error.h"
#include "Schema.h"
#include "StatementWatch.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QScopedValueRollback>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <utility>

namespace db
{

namespace
{

QHash<QString, std::shared_ptr<Database>>& openAliases()
{
    static QHash<QString, std::shared_ptr<Database>> aliases;
    return aliases;
}

struct FixedEntry {
    const char* table;
    int number;
    const char* text;
};

// Contents of the reference tables that no window maintains.
constexpr FixedEntry fixedEntries[] = {
    {"POL.DB", 1, "мужской"},   {"POL.DB", 2, "женский"},  {"KIND.DB", 1, "дневное"},
    {"KIND.DB", 2, "вечернее"}, {"KIND.DB", 3, "заочное"}, {"KIND.DB", 4, "экстернат"},
    {"TUNION.DB", 1, "да"},     {"TUNION.DB", 2, "нет"},
};

} // namespace

QString Database::aliasFile()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/kartoteka/aliases.ini");
}

QString Database::defaultAliasDirectory(const QString& alias)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data + QStringLiteral("/kartoteka/") + alias;
}

std::optional<AliasSettings> Database::aliasSettings(const QString& alias)
{
    QStringList warnings;
    std::optional<AliasSettings> settings = readAliasSettings(aliasFile(), alias, &warnings);
    // Said once per process: the alias is looked up each time a table opens.
    static QSet<QString> warned;
    for (const QString& warning : std::as_const(warnings)) {
        if (!warned.contains(warning))
            qWarning().noquote() << QStringLiteral("kartoteka: предупреждение: ") + warning;
        warned.insert(warning);
    }
    return settings;
}

QString Database::aliasDirectory(const QString& alias)
{
    const std::optional<AliasSettings> settings = aliasSettings(alias);
    if (settings && !settings->path.isEmpty())
        return QDir::cleanPath(settings->path);
    return defaultAliasDirectory(alias);
}

namespace
{

std::function<void(qint64, qint64)>& indexProgress()
{
    static std::function<void(qint64, qint64)> progress;
    return progress;
}

} // namespace

void Database::setIndexProgress(std::function<void(qint64 done, qint64 total)> progress)
{
    indexProgress() = std::move(progress);
}

std::unique_ptr<Engine> Database::makeEngine(const QString& alias, EngineOptions::Mode mode)
{
    EngineOptions options;
    options.indexProgress = indexProgress();
    options.alias = alias;
    options.settings = aliasSettings(alias).value_or(AliasSettings{});
    options.defaultDirectory = defaultAliasDirectory(alias);
    options.mode = mode;
    return Engine::make(options);
}

std::shared_ptr<Database> Database::forAlias(const QString& alias)
{
    auto& aliases = openAliases();
    const auto found = aliases.constFind(alias);
    if (found != aliases.constEnd())
        return *found;
    std::unique_ptr<Engine> engine = makeEngine(alias, EngineOptions::Mode::Program);
    engine->connect();
    std::shared_ptr<Database> database(new Database(alias, std::move(engine)));
    if (aliases.isEmpty()) {
        // Connections must go while Qt still runs, not with the static data at exit.
        static bool cleanupRegistered = false;
        if (!cleanupRegistered)
            qAddPostRoutine(&Database::closeAll);
        cleanupRegistered = true;
    }
    aliases.insert(alias, database);
    database->startListening();
    return database;
}

std::shared_ptr<Database> Database::opened(const QString& alias)
{
    return openAliases().value(alias);
}

void Database::closeAll()
{
    openAliases().clear();
}

Database::Database(const QString& alias, std::unique_ptr<Engine> engine)
    : alias_(alias), engine_(std::move(engine))
{
}

Database::~Database()
{
    ConnectionStatus::instance().set(this, false);
}

ConnectionStatus& ConnectionStatus::instance()
{
    static ConnectionStatus status;
    return status;
}

void ConnectionStatus::set(const Database* database, bool lost)
{
    const bool was = disconnected();
    if (lost)
        lost_.insert(database);
    else
        lost_.remove(database);
    if (was != disconnected())
        emit changed(disconnected());
}

void Database::startListening()
{
    // Only a program with an event loop listens (the tool's commands end first).
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || application->thread() != QThread::currentThread())
        return;
    listening_ = true;
    idle_.setInterval(idleInterval);
    connect(&idle_, &QTimer::timeout, this, &Database::hearIdle);
    idle_.start();
    retry_.setInterval(reconnectInterval);
    connect(&retry_, &QTimer::timeout, this, &Database::tryReconnect);
    listenOnSocket();
}

void Database::listenOnSocket()
{
    notices_.reset();
    const int socket = engine_->noticeSocket();
    if (socket < 0)
        return;
    notices_ = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    connect(notices_.get(), &QSocketNotifier::activated, this, &Database::hearIdle);
}

void Database::hearIdle()
{
    // The program's own transaction sees its own rows; what others did is heard after it.
    if (disconnected_ || transactionDepth_ > 0 || statementRunning())
        return;
    std::vector<CommittedChange> changes;
    try {
        changes = engine_->heardChanges();
    } catch (const EngineError& error) {
        if (error.kind() == ErrorKind::Disconnected)
            lose(error.text());
        else
            qWarning().noquote() << error.text();
        return;
    } catch (const Error& error) {
        qWarning().noquote() << error.text();
        return;
    }
    announce(changes, true);
}

void Database::announce(const std::vector<CommittedChange>& changes, bool quiet)
{
    const QScopedValueRollback telling(telling_, &changes);
    const QScopedValueRollback told(told_, std::size_t(0));
    for (const CommittedChange& change : changes) {
        ++told_;
        try {
            if (change.row)
                emit rowWritten(change.table, nullptr, *change.row);
            else
                emit tableWritten(change.table, nullptr);
        } catch (const Error& error) {
            // Heard while idle, a cursor that cannot read its rows again says so when it is
            // next used; nobody is waiting for this one.
            if (!quiet)
                throw;
            qWarning().noquote() << error.text();
        }
    }
}

std::vector<RowChange> Database::untoldChanges(const QString& table) const
{
    std::vector<RowChange> untold;
    if (!telling_)
        return untold;
    for (std::size_t i = told_; i < telling_->size(); ++i) {
        const CommittedChange& change = (*telling_)[i];
        if (change.row && change.table.compare(table, Qt::CaseInsensitive) == 0)
            untold.push_back(*change.row);
    }
    return untold;
}

void Database::lose(const QString& why)
{
    // Without an event loop nothing would try again: the failure is the statement's alone.
    if (disconnected_ || !listening_)
        return;
    disconnected_ = true;
    lostReason_ = why;
    // The socket of a closed connection would be readable for ever.
    notices_.reset();
    ConnectionStatus::instance().set(this, true);
    retry_.start();
    emit connectionChanged(false);
}

void Database::tryReconnect()
{
    // One try at a time: a password asked meanwhile lets the timer's events run.
    if (!disconnected_ || transactionDepth_ > 0 || probe_ || reconnecting_ || statementRunning())
        return;
    // The server is asked first without waiting; the window waits on no try of a server out of
    // reach, only on connecting to one that answered.
    probe_ = engine_->probeReach();
    if (!probe_) {
        reconnect();
        return;
    }
    connect(
        probe_.get(), &ReachProbe::finished, this,
        [this](bool answered) {
            probe_.reset();
            if (answered)
                tryReconnectNow();
        },
        Qt::QueuedConnection);
}

void Database::tryReconnectNow()
{
    if (!disconnected_ || transactionDepth_ > 0 || reconnecting_ || statementRunning())
        return;
    reconnect();
}

void Database::reconnect()
{
    reconnecting_ = true;
    try {
        engine_->reconnect();
    } catch (const Error&) {
        reconnecting_ = false;
        return; // still out of reach: the next try comes with the timer
    }
    reconnecting_ = false;
    disconnected_ = false;
    lostReason_.clear();
    retry_.stop();
    listenOnSocket();
    ConnectionStatus::instance().set(this, false);
    emit connectionChanged(true);
    // What others wrote while this program could not hear it is not known: every cursor
    // reads again.
    std::vector<CommittedChange> everything;
    for (const TableDef& table : allTables())
        everything.push_back({QString::fromUtf8(table.name), std::nullopt});
    announce(everything, true);
}

QString Database::filePath() const
{
    return engine_->location();
}

QList<std::pair<int, QString>> Database::fixedContents(const QString& table)
{
    QList<std::pair<int, QString>> out;
    for (const FixedEntry& entry : db::fixedEntries) {
        if (table.compare(QLatin1String(entry.table), Qt::CaseInsensitive) == 0)
            out.append({entry.number, QString::fromUtf8(entry.text)});
    }
    return out;
}

void Database::exec(const QString& sql)
{
    engine_->execute(sql);
}

void Database::execOnce(const QString& sql, const QVariantList& binds)
{
    engine_->execute(sql, binds);
}

void Database::notifyWritten(const QString& table, const void* writer)
{
    if (transactionDepth_ > 0)
        writtenInTransaction_.insert(table);
    emit tableWritten(table, writer);
}

void Database::notifyRowWritten(const QString& table, const void* writer, const RowChange& change)
{
    if (transactionDepth_ > 0)
        writtenInTransaction_.insert(table);
    emit rowWritten(table, writer, change);
}

void Database::checkExternalChanges()
{
    if (disconnected_)
        throw EngineError(ErrorKind::Disconnected, lostReason_);
    std::vector<CommittedChange> changes;
    try {
        changes = engine_->committedChanges();
    } catch (const EngineError& error) {
        if (error.kind() == ErrorKind::Disconnected)
            lose(error.text());
        throw;
    }
    // Found as a cursor begins an operation, what others committed is read again in full,
    // table by table: a click handled meanwhile knows the rows under it moved (the grids
    // keep the user from choosing a row never seen there). Heard while idle, rows move one by
    // one, shown as they come.
    std::vector<CommittedChange> tables;
    for (const CommittedChange& change : changes) {
        if (std::none_of(tables.begin(), tables.end(),
                         [&](const CommittedChange& t) { return t.table == change.table; }))
            tables.push_back({change.table, std::nullopt});
    }
    announce(tables, false);
}

void Database::beginTransaction(bool soleWrite)
{
    if (transactionDepth_ == 0) {
        // Refused before anything is sent while the server is out of reach.
        if (disconnected_)
            throw EngineError(ErrorKind::Disconnected, lostReason_);
        try {
            if (soleWrite)
                engine_->beginSoleWrite();
            else
                engine_->begin();
        } catch (const EngineError& error) {
            if (error.kind() == ErrorKind::Disconnected)
                lose(error.text());
            throw;
        }
        writtenInTransaction_.clear();
    }
    ++transactionDepth_;
}

void Database::commit()
{
    if (transactionDepth_ == 0)
        return;
    if (transactionDepth_ > 1) {
        --transactionDepth_;
        return;
    }
    try {
        engine_->commit();
    } catch (const Error&) {
        // Nothing of the transaction is stored (a full disk, a failed write): the engine has
        // rolled it back, and the cursors told of its rows read them again.
        rollback();
        throw;
    }
    transactionDepth_ = 0;
    writtenInTransaction_.clear();
}

void Database::rollback()
{
    if (transactionDepth_ == 0)
        return;
    transactionDepth_ = 0;
    engine_->rollback();
    // The rows the cursors were told about are back as they were: they read them again.
    const QSet<QString> written = std::exchange(writtenInTransaction_, {});
    for (const QString& table : written)
        emit tableWritten(table, nullptr);
}

} // namespace db
