#include "Database.h"

#include "AliasSettings.h"
#include "Error.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QStandardPaths>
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
    return database;
}

void Database::closeAll()
{
    openAliases().clear();
}

Database::Database(const QString& alias, std::unique_ptr<Engine> engine)
    : alias_(alias), engine_(std::move(engine))
{
}

Database::~Database() = default;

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
    for (const QString& table : engine_->committedElsewhere())
        emit tableWritten(table, nullptr);
}

void Database::beginTransaction()
{
    if (transactionDepth_ == 0) {
        engine_->begin();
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
