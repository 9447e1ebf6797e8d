#include "Database.h"

#include "Error.h"
#include "FoldedLike.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QStandardPaths>

namespace db
{

namespace
{

QHash<QString, std::shared_ptr<Database>>& openAliases()
{
    static QHash<QString, std::shared_ptr<Database>> aliases;
    return aliases;
}

int connectionCounter = 0;

QString columnType(const FieldDef& field)
{
    return field.isNumber() ? QStringLiteral("INTEGER") : QStringLiteral("TEXT");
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

QString Database::aliasDirectory(const QString& alias)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString ini = config + QStringLiteral("/kartoteka/aliases.ini");
    if (QFileInfo::exists(ini)) {
        QSettings settings(ini, QSettings::IniFormat);
        const QString path = settings.value(alias + QStringLiteral("/path")).toString();
        if (!path.isEmpty())
            return QDir::cleanPath(path);
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data + QStringLiteral("/kartoteka/") + alias;
}

std::shared_ptr<Database> Database::forAlias(const QString& alias)
{
    auto& aliases = openAliases();
    const auto found = aliases.constFind(alias);
    if (found != aliases.constEnd())
        return *found;
    std::shared_ptr<Database> database(new Database(alias, aliasDirectory(alias)));
    database->open();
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

Database::Database(const QString& alias, const QString& directory)
    : alias_(alias), directory_(directory),
      connectionName_(QStringLiteral("kartoteka-%1-%2").arg(alias).arg(++connectionCounter))
{
}

Database::~Database()
{
    statements_.clear();
    if (connection_.isValid())
        connection_.close();
    connection_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

QString Database::filePath() const
{
    return directory_ + QLatin1Char('/') + fileName();
}

void Database::open()
{
    if (!QDir().mkpath(directory_))
        throw Error(
            QStringLiteral("Cannot open the database '%1': the directory %2 cannot be created")
                .arg(alias_, directory_));
    const QFileInfo file(filePath());
    if (file.exists() && !file.isFile())
        throw Error(QStringLiteral("Cannot open the database '%1': %2 is not a file")
                        .arg(alias_, filePath()));
    connection_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    connection_.setDatabaseName(filePath());
    // A second program on the same file waits a few seconds for its lock, then fails clearly.
    connection_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!connection_.open())
        throw Error(QStringLiteral("Cannot open the database '%1' (%2): %3")
                        .arg(alias_, filePath(), connection_.lastError().driverText()));
    // Every acknowledged write survives a crash or a power cut.
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(QStringLiteral("PRAGMA synchronous=FULL"));
    registerFoldedLike(connection_);
    createMissingTables();
    checkExternalChanges();
}

void Database::createMissingTables()
{
    QStringList existing;
    {
        QSqlQuery q(connection_);
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
            fail(QStringLiteral("Cannot read the database '%1'").arg(alias_), &q);
        while (q.next())
            existing << q.value(0).toString();
    }
    Transaction transaction(*this);
    for (const TableDef& table : allTables()) {
        if (existing.contains(QString::fromUtf8(table.name), Qt::CaseInsensitive))
            continue;
        QStringList columns;
        for (const FieldDef& field : table.fields)
            columns << quoted(field.name) + QLatin1Char(' ') + columnType(field);
        exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table.name), columns.join(u", ")));
        if (table.keyField >= 0) {
            const QString index = QString::fromUtf8(table.name) + QStringLiteral(" key");
            exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                     .arg(table.key == KeyKind::Unique ? QStringLiteral("UNIQUE ") : QString(),
                          quoted(index.toUtf8().constData()), quoted(table.name),
                          quoted(table.fields[table.keyField].name)));
        }
        for (const FixedEntry& entry : fixedEntries) {
            if (qstrcmp(entry.table, table.name) != 0)
                continue;
            QSqlQuery& insert =
                statement(QStringLiteral("INSERT INTO %1 VALUES (?, ?)").arg(quoted(table.name)));
            insert.addBindValue(entry.number);
            insert.addBindValue(QString::fromUtf8(entry.text));
            exec(insert);
        }
    }
    transaction.commit();
}

QSqlQuery& Database::statement(const QString& sql)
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

void Database::forgetStatements(const QString& part)
{
    for (auto it = statements_.begin(); it != statements_.end();) {
        if (it.key().contains(part))
            it = statements_.erase(it);
        else
            ++it;
    }
}

void Database::exec(QSqlQuery& query)
{
    if (!query.exec())
        fail(QString(), &query);
}

void Database::execOnce(const QString& sql, const QVariantList& binds)
{
    QSqlQuery query(connection_);
    if (!query.prepare(sql))
        fail(QString(), &query);
    for (const QVariant& b : binds)
        query.addBindValue(b);
    exec(query);
}

void Database::exec(const QString& sql)
{
    QSqlQuery query(connection_);
    if (!query.exec(sql))
        fail(QString(), &query);
}

void Database::fail(const QString& what, const QSqlQuery* query) const
{
    const QSqlError error = query ? query->lastError() : connection_.lastError();
    const QString code = error.nativeErrorCode();
    QString text;
    if (code == QLatin1String("5") || code == QLatin1String("6"))
        text = QStringLiteral("The database '%1' is locked by another program; try again later")
                   .arg(alias_);
    else
        text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    throw Error(what.isEmpty() ? text : what + QStringLiteral(": ") + text);
}

void Database::notifyWritten(const QString& table, const void* writer)
{
    emit tableWritten(table, writer);
}

void Database::checkExternalChanges()
{
    QSqlQuery& q = statement(QStringLiteral("PRAGMA data_version"));
    exec(q);
    const qint64 version = q.next() ? q.value(0).toLongLong() : dataVersion_;
    q.finish();
    const bool changed = dataVersion_ != -1 && version != dataVersion_;
    dataVersion_ = version;
    if (!changed)
        return;
    for (const TableDef& table : allTables())
        emit tableWritten(QString::fromUtf8(table.name), nullptr);
}

void Database::beginTransaction()
{
    if (transactionDepth_++ == 0)
        exec(QStringLiteral("BEGIN IMMEDIATE"));
}

void Database::commit()
{
    if (transactionDepth_ > 0 && --transactionDepth_ == 0)
        exec(QStringLiteral("COMMIT"));
}

void Database::rollback()
{
    if (transactionDepth_ == 0)
        return;
    transactionDepth_ = 0;
    QSqlQuery query(connection_);
    query.exec(QStringLiteral("ROLLBACK"));
}

} // namespace db
