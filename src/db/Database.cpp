#include "Database.h"

#include "AliasSettings.h"
#include "Dialect.h"
#include "Error.h"
#include "Schema.h"
#include "sqlite/WriteSequence.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

int connectionCounter = 0;

// How long a statement waits for a lock held by another program.
constexpr int busyTimeoutMs = 5000;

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

std::shared_ptr<Database> Database::forAlias(const QString& alias)
{
    auto& aliases = openAliases();
    const auto found = aliases.constFind(alias);
    if (found != aliases.constEnd())
        return *found;
    const std::optional<AliasSettings> settings = aliasSettings(alias);
    if (settings && !settings->driver.isEmpty() &&
        settings->driver.compare(QLatin1String("sqlite"), Qt::CaseInsensitive) != 0)
        throw Error(QStringLiteral("Псевдоним «%1» в %2 называет драйвер «%3», которого в этой "
                                   "версии программы нет")
                        .arg(alias, QDir::toNativeSeparators(aliasFile()), settings->driver));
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
    : dialect_(&sqliteDialect()), alias_(alias), directory_(directory),
      connectionName_(QStringLiteral("kartoteka-%1-%2").arg(alias).arg(++connectionCounter)),
      sequence_(std::make_unique<sqlite::WriteSequence>())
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
    if (!makePrivateDirectory(directory_))
        throw Error(
            QStringLiteral("Cannot open the database '%1': the directory %2 cannot be created")
                .arg(alias_, directory_));
    const QFileInfo file(filePath());
    if (file.exists() && !file.isFile())
        throw Error(QStringLiteral("Cannot open the database '%1': %2 is not a file")
                        .arg(alias_, filePath()));
    // SQLite gives its -wal and -shm files the mode of the database file.
    if (!makePrivateFile(filePath()))
        throw Error(QStringLiteral("Cannot open the database '%1': %2 is a symbolic link to a "
                                   "file that does not exist; the database is not created "
                                   "through it. Remove the link or point the alias at the "
                                   "real folder")
                        .arg(alias_, QDir::toNativeSeparators(filePath())));
    connection_ = QSqlDatabase::addDatabase(dialect_->driver(), connectionName_);
    connection_.setDatabaseName(filePath());
    // A second program on the same file waits a few seconds for its lock, then fails clearly.
    connection_.setConnectOptions(dialect_->busyWaitOptions(busyTimeoutMs));
    if (!connection_.open())
        throw Error(QStringLiteral("Cannot open the database '%1' (%2): %3")
                        .arg(alias_, filePath(), connection_.lastError().driverText()));
    // The file as opened, so that a write after it was removed or replaced is refused.
    struct stat opened {
    };
    if (::stat(QFile::encodeName(filePath()).constData(), &opened) == 0) {
        fileDevice_ = opened.st_dev;
        fileInode_ = opened.st_ino;
    }
    // Every acknowledged write survives a crash or a power cut.
    switchToWal();
    for (const QString& setting : dialect_->connectionSettings())
        exec(setting);
    dialect_->registerFunctions(connection_);
    createMissingTables();
    sequence_->opened(connection_);
    checkExternalChanges();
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

void Database::requireOwnFile()
{
    if (sequence_->replaced())
        throw Error(replacedMessage(filePath(), alias_));
    struct stat now {
    };
    const bool same = ::stat(QFile::encodeName(filePath()).constData(), &now) == 0 &&
                      now.st_dev == fileDevice_ && now.st_ino == fileInode_;
    if (!same)
        throw Error(QStringLiteral("The database file %1 of the alias '%2' was removed or "
                                   "replaced while the program was running; nothing is written "
                                   "to it. Start the program again")
                        .arg(QDir::toNativeSeparators(filePath()), alias_));
}

void Database::switchToWal()
{
    // Changing the journal mode does not wait for a lock held by a program that is creating
    // the same database at this moment; it waits here as long as any other statement would.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QSqlQuery q(connection_);
        if (q.exec(dialect_->journalSetting()))
            return;
        if (dialect_->classify(q.lastError()) != Dialect::Failure::Busy ||
            waited.elapsed() >= busyTimeoutMs)
            fail(QString(), &q);
        QThread::msleep(10);
    }
}

void Database::createMissingTables()
{
    const auto missingTables = [this] {
        QStringList existing;
        QSqlQuery q(connection_);
        if (!q.exec(dialect_->tableNames()))
            fail(QStringLiteral("Cannot read the database '%1'").arg(alias_), &q);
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
    Transaction transaction(*this);
    for (const TableDef* missing : missingTables()) {
        const TableDef& table = *missing;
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

QList<std::pair<int, QString>> Database::fixedContents(const QString& table)
{
    QList<std::pair<int, QString>> out;
    for (const FixedEntry& entry : db::fixedEntries) {
        if (table.compare(QLatin1String(entry.table), Qt::CaseInsensitive) == 0)
            out.append({entry.number, QString::fromUtf8(entry.text)});
    }
    return out;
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

void Database::fail(const QString& what, const QSqlQuery* query)
{
    const QSqlError error = query ? query->lastError() : connection_.lastError();
    const Dialect::Failure failure = dialect_->classify(error);
    const QString sqliteText = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    if (failure == Dialect::Failure::Damaged) {
        markDamaged();
        // A copy put over the file reads as damaged pages; it is named for what it is.
        if (sequence_->replacedFromOutside(connection_))
            throw Error(replacedMessage(filePath(), alias_));
    }
    if (damaged_)
        throw Error(damagedMessage(sqliteText));
    QString text;
    if (failure == Dialect::Failure::Busy)
        text = QStringLiteral("The database '%1' is locked by another program; try again later")
                   .arg(alias_);
    else
        text = sqliteText;
    throw Error(what.isEmpty() ? text : what + QStringLiteral(": ") + text);
}

void Database::markDamaged()
{
    if (damaged_)
        return;
    damaged_ = true;
    // From now on SQLite itself refuses every write on this connection.
    QSqlQuery q(connection_);
    q.exec(dialect_->readOnlySetting());
}

QString Database::damagedMessage(const QString& sqliteText) const
{
    const QString check = alias_ == QLatin1String("s")
                              ? QStringLiteral("kartoteka-db check")
                              : QStringLiteral("kartoteka-db check --alias %1").arg(alias_);
    return QStringLiteral("The database file %1 of the alias '%2' is damaged (%3); nothing is "
                          "written to it. Check it with %4")
        .arg(QDir::toNativeSeparators(filePath()), alias_, sqliteText, check);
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
    QSqlQuery& q = statement(dialect_->changeCounter());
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
    if (transactionDepth_ == 0) {
        requireOwnFile();
        exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (!sequence_->checkAndAdvance(connection_)) {
            QSqlQuery(connection_).exec(QStringLiteral("ROLLBACK"));
            throw Error(replacedMessage(filePath(), alias_));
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
    QSqlQuery query(connection_);
    if (!query.exec(QStringLiteral("COMMIT"))) {
        // Nothing of the transaction is stored (a full disk, a failed write): it is rolled
        // back, whether or not SQLite did so already, and the cursors told of its rows read
        // them again. Left open, it would take every later write and store none of them.
        rollback();
        fail(QString(), &query);
    }
    transactionDepth_ = 0;
    sequence_->committed();
    writtenInTransaction_.clear();
}

void Database::rollback()
{
    if (transactionDepth_ == 0)
        return;
    transactionDepth_ = 0;
    sequence_->rolledBack();
    QSqlQuery query(connection_);
    query.exec(QStringLiteral("ROLLBACK"));
    // The rows the cursors were told about are back as they were: they read them again.
    const QSet<QString> written = std::exchange(writtenInTransaction_, {});
    for (const QString& table : written)
        emit tableWritten(table, nullptr);
}

} // namespace db
