// init, show-paradox, export-csv, backup and check.
#include "Progress.h"
#include "Tool.h"
#include "db/Csv.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Schema.h"
#include "paradox/Reader.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tool
{

namespace
{

volatile std::sig_atomic_t interruptSeen = 0;

void onInterrupt(int)
{
    interruptSeen = 1;
}

// Legacy field kinds whose values are numbers, written as they are.
bool isNumeric(paradox::FieldType type)
{
    using paradox::FieldType;
    switch (type) {
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::Currency:
    case FieldType::Number:
    case FieldType::AutoIncrement:
    case FieldType::Bcd:
        return true;
    default:
        return false;
    }
}

QString databaseFile(const QString& alias)
{
    return db::Database::aliasDirectory(alias) + QLatin1Char('/') + db::Database::fileName();
}

// Standard output as a QFile, for CSV written there.
std::unique_ptr<QFile> standardOutput()
{
    auto out = std::make_unique<QFile>();
    out->open(stdout, QIODevice::WriteOnly);
    return out;
}

bool writeAll(QFile& file, const QByteArray& bytes)
{
    return file.write(bytes) == bytes.size();
}

QString noDatabase(const QString& alias, const QString& file)
{
    return QStringLiteral("kartoteka-db: у псевдонима «%1» нет базы данных (%2); её создаёт "
                          "kartoteka-db init")
        .arg(alias, file);
}

// Makes a long statement on `connection` stop soon after Ctrl-C.
void stopOnInterrupt(const QSqlDatabase& connection)
{
    const QVariant handle = connection.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    sqlite3* sqlite = *static_cast<sqlite3* const*>(handle.constData());
    sqlite3_progress_handler(
        sqlite, 1000, [](void*) { return interruptSeen != 0 ? 1 : 0; }, nullptr);
}

} // namespace

QString systemError(int code)
{
    switch (code) {
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав доступа");
    case EISDIR:
        return QStringLiteral("это папка");
    case ENOTDIR:
        return QStringLiteral("часть пути — не папка");
    case ENOSPC:
        return QStringLiteral("на диске нет места");
    case EDQUOT:
        return QStringLiteral("превышена дисковая квота");
    case EROFS:
        return QStringLiteral("файловая система только для чтения");
    default:
        return QString::fromLocal8Bit(std::strerror(code));
    }
}

QString openFailure(const QString& path, const QString& detail)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("файла %1 нет").arg(path);
    if (info.isDir())
        return QStringLiteral("%1 — папка, а не файл").arg(path);
    if (!info.isReadable())
        return QStringLiteral("нет прав на чтение файла %1").arg(path);
    return QStringLiteral("не удаётся открыть %1: %2").arg(path, detail);
}

QString noSuchTable(const QString& table)
{
    return QStringLiteral("kartoteka-db: в базе данных нет таблицы %1").arg(table);
}

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stderr);
}

void print(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
}

void watchInterrupts()
{
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

bool interrupted()
{
    return interruptSeen != 0;
}

std::unique_ptr<QFile> createPrivateFile(const QString& path, bool orStream, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600); // a umask that took bits away
    } else if (errno == EEXIST) {
        struct stat existing {
        };
        const bool found = ::stat(name.constData(), &existing) == 0;
        if (found && S_ISDIR(existing.st_mode))
            errno = EISDIR;
        else if (found && orStream && !S_ISREG(existing.st_mode))
            fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        else
            errno = EEXIST;
    }
    if (fd < 0) {
        *error = errno == EEXIST
                     ? QStringLiteral("файл %1 уже существует; выберите другое имя").arg(path)
                     : QStringLiteral("не удаётся создать %1: %2").arg(path, systemError(errno));
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = QStringLiteral("не удаётся записать %1").arg(path);
        return nullptr;
    }
    return file;
}

int init(const Options& options)
{
    const QString file = databaseFile(options.alias);
    const bool existed = QFileInfo::exists(file);
    db::Database::forAlias(options.alias);
    print(existed ? QStringLiteral(
                        "%1: база данных уже есть; недостающие таблицы, если такие были, созданы")
                        .arg(file)
                  : QStringLiteral("%1: создана со всеми таблицами").arg(file));
    return Done;
}

int showParadox(const QString& path, const Options& options)
{
    paradox::ReadOptions read;
    read.codePage = options.codePage;
    auto out = standardOutput();
    try {
        const paradox::TableFile file(path, read);
        const paradox::Header& header = file.header();
        QStringList names;
        for (const paradox::FieldInfo& field : header.fields)
            names << field.name;
        bool written = writeAll(*out, csv::line(names));
        std::vector<bool> textFields;
        for (const paradox::FieldInfo& field : header.fields)
            textFields.push_back(!isNumeric(field.type));
        QStringList warnings;
        QStringList values;
        file.readRows(
            read,
            [&](const paradox::Row& row) {
                values.clear();
                for (std::size_t i = 0; i < row.size(); ++i)
                    values << paradox::valueText(row[i], header.fields[i].type);
                written = written && writeAll(*out, csv::line(values, textFields));
                return written && !interrupted();
            },
            &warnings);
        written = out->flush() && written;
        const int failure = written ? 0 : errno;
        for (const QString& warning : warnings)
            say(QStringLiteral("предупреждение: ") + warning);
        if (!written) {
            say(QStringLiteral("kartoteka-db: не удаётся записать на стандартный вывод: ") +
                (failure != 0 ? systemError(failure) : out->errorString()));
            return Refused;
        }
    } catch (const paradox::Error& error) {
        out->flush();
        say(QStringLiteral("kartoteka-db: ") + error.text());
        return Refused;
    }
    return interrupted() ? Interrupted : Done;
}

int exportCsv(const QString& table, const QString& path, const Options& options)
{
    const db::TableDef* def = db::findTable(table);
    if (!def) {
        say(noSuchTable(table));
        return Refused;
    }
    // Opened first: a database that cannot be opened leaves no file behind.
    auto database = db::Database::forAlias(options.alias);
    // Without a file name, or with "-", the rows go to standard output.
    const QString file = path == QLatin1String("-") ? QString() : path;
    std::unique_ptr<QFile> out;
    if (file.isEmpty()) {
        out = standardOutput();
    } else {
        QString error;
        out = createPrivateFile(file, true, &error);
        if (!out) {
            say(QStringLiteral("kartoteka-db: ") + error);
            return Refused;
        }
    }
    // A file made here goes again if the export is not done; a pipe or device stays.
    struct stat made {
    };
    const bool created =
        !file.isEmpty() && ::fstat(out->handle(), &made) == 0 && S_ISREG(made.st_mode);
    // A part of a table is no export.
    const auto discard = [&] {
        out->close();
        if (created)
            QFile::remove(file);
    };
    QStringList names;
    for (const db::FieldDef& field : def->fields)
        names << QString::fromUtf8(field.name);
    bool written = writeAll(*out, csv::line(names));
    // In key order, as the program shows the table.
    QString sql = QStringLiteral("SELECT * FROM %1").arg(db::quoted(def->name));
    if (def->keyField >= 0)
        sql +=
            QStringLiteral(" ORDER BY %1, rowid").arg(db::quoted(def->fields[def->keyField].name));
    else
        sql += QStringLiteral(" ORDER BY rowid");
    QSqlQuery* query = nullptr;
    try {
        query = &database->statement(sql);
        database->exec(*query);
    } catch (const db::Error&) {
        discard(); // not even the first row could be read (a damaged or locked file)
        throw;
    }
    QSqlQuery& q = *query;
    std::vector<bool> textFields;
    for (const db::FieldDef& field : def->fields)
        textFields.push_back(!field.isNumber());
    QStringList values;
    qint64 rows = 0;
    while (written && !interrupted() && q.next()) {
        values.clear();
        for (int i = 0; i < static_cast<int>(def->fields.size()); ++i) {
            const QVariant v = q.value(i);
            values << (v.isNull() ? QString() : v.toString());
        }
        written = writeAll(*out, csv::line(values, textFields));
        ++rows;
    }
    // A row that cannot be read (a damaged file) ends the walk as the last row does.
    if (written && !interrupted() && q.lastError().isValid()) {
        discard();
        try {
            database->raise(q);
        } catch (const db::Error& error) {
            say(QStringLiteral("kartoteka-db: экспорт не сделан: таблица %1 прочитана не вся "
                               "(записей: %2): %3")
                    .arg(QString::fromUtf8(def->name))
                    .arg(rows)
                    .arg(error.text()));
        }
        q.finish();
        return Refused;
    }
    q.finish();
    written = out->flush() && written;
    const int failure = written ? 0 : errno;
    if (interrupted()) {
        discard();
        say(QStringLiteral("kartoteka-db: прервано; ничего не экспортировано"));
        return Interrupted;
    }
    if (!written) {
        const QString why = failure != 0 ? systemError(failure) : out->errorString();
        discard();
        say(QStringLiteral("kartoteka-db: не удаётся записать %1: %2")
                .arg(file.isEmpty() ? QStringLiteral("на стандартный вывод") : file, why));
        return Refused;
    }
    const QString done = QStringLiteral("%1: экспортировано записей: %2")
                             .arg(QString::fromUtf8(def->name))
                             .arg(rows);
    if (file.isEmpty())
        say(done); // standard output carries the rows
    else
        print(done);
    return Done;
}

int backup(const QString& path, const Options& options)
{
    const QString source = databaseFile(options.alias);
    if (!QFileInfo::exists(source)) {
        say(noDatabase(options.alias, source));
        return Refused;
    }
    // The copy is made into a new, empty file of mode 0600; SQLite writes into it whole
    // from one read transaction, so a running program's writes are either in it or not.
    QString error;
    auto target = createPrivateFile(path, false, &error);
    if (!target) {
        say(QStringLiteral("kartoteka-db: ") + error);
        return Refused;
    }
    target->close();
    // SQLite keeps a journal beside the copy while it writes it.
    const QString journal = QFileInfo(path).absoluteFilePath() + QStringLiteral("-journal");
    const bool journalThere = QFileInfo::exists(journal);
    const auto discard = [&] {
        QFile::remove(path);
        if (!journalThere)
            QFile::remove(journal);
    };
    // A read-only connection of its own: it takes no lock a writer would wait for and never
    // changes the database.
    QString failure;
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                            QStringLiteral("kartoteka-db-backup"));
        connection.setDatabaseName(source);
        connection.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!connection.open()) {
            failure = connection.lastError().driverText();
        } else {
            stopOnInterrupt(connection);
            QSqlQuery copy(connection);
            copy.prepare(QStringLiteral("VACUUM INTO ?"));
            copy.addBindValue(QFileInfo(path).absoluteFilePath());
            if (!copy.exec())
                failure = copy.lastError().databaseText();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("kartoteka-db-backup"));
    if (interrupted()) {
        discard(); // a part of a copy, or one the user stopped, is no backup
        say(QStringLiteral("kartoteka-db: прервано; резервная копия не сделана"));
        return Interrupted;
    }
    if (!failure.isEmpty()) {
        discard();
        say(QStringLiteral("kartoteka-db: резервная копия не сделана: ") + failure);
        return Refused;
    }
    print(QStringLiteral("%1: копия %2").arg(path, source));
    return Done;
}

QStringList databaseFaults(const QString& file)
{
    // A connection of its own, read-only: checking creates and mends nothing.
    const QString name = QStringLiteral("kartoteka-db-check");
    QStringList faults;
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        connection.setDatabaseName(file);
        connection.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!connection.open()) {
            faults << QStringLiteral("не удаётся открыть файл: ") +
                          connection.lastError().driverText();
        } else {
            QSqlQuery q(connection);
            const bool readable = q.exec(QStringLiteral("PRAGMA integrity_check"));
            if (!readable) {
                faults << QStringLiteral("проверка целостности не выполнена: ") +
                              q.lastError().databaseText();
            } else {
                while (q.next()) {
                    // One row per fault, some of several lines.
                    for (const QString& line :
                         q.value(0).toString().split(u'\n', Qt::SkipEmptyParts)) {
                        if (line != QLatin1String("ok") &&
                            !line.startsWith(QLatin1String("*** in database")))
                            faults << QStringLiteral("целостность: ") + line;
                    }
                }
            }
            // A file SQLite cannot read at all has no layout to compare.
            for (const db::TableDef& def :
                 readable ? db::allTables() : std::span<const db::TableDef>()) {
                const QString table = QString::fromUtf8(def.name);
                QSqlQuery info(connection);
                info.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"));
                info.addBindValue(table);
                if (!info.exec()) {
                    faults << QStringLiteral("%1: не удаётся прочитать структуру таблицы: %2")
                                  .arg(table, info.lastError().databaseText());
                    continue;
                }
                QList<std::pair<QString, QString>> columns;
                while (info.next())
                    columns.append({info.value(0).toString(), info.value(1).toString()});
                if (columns.isEmpty()) {
                    faults << QStringLiteral("%1: таблицы нет").arg(table);
                    continue;
                }
                for (std::size_t i = 0;
                     i < std::max(def.fields.size(), std::size_t(columns.size())); ++i) {
                    if (i >= def.fields.size()) {
                        faults << QStringLiteral("%1: поля %2 %3 нет в известной структуре")
                                      .arg(table)
                                      .arg(i + 1)
                                      .arg(columns[qsizetype(i)].first);
                        break;
                    }
                    const QString want = QString::fromUtf8(def.fields[i].name);
                    const QString type = def.fields[i].isNumber() ? QStringLiteral("INTEGER")
                                                                  : QStringLiteral("TEXT");
                    if (qsizetype(i) >= columns.size()) {
                        faults
                            << QStringLiteral("%1: нет поля %2 %3").arg(table).arg(i + 1).arg(want);
                        break;
                    }
                    const auto& [have, haveType] = columns[qsizetype(i)];
                    if (have != want || haveType.compare(type, Qt::CaseInsensitive) != 0) {
                        faults << QStringLiteral("%1: поле %2 — %3 %4, а должно быть %5 %6")
                                      .arg(table)
                                      .arg(i + 1)
                                      .arg(have, haveType, want, type);
                        break;
                    }
                }
                if (def.keyField < 0)
                    continue;
                // The key's index, unique where the table's key is.
                QSqlQuery index(connection);
                index.prepare(
                    QStringLiteral("SELECT il.\"unique\" FROM pragma_index_list(?) AS il "
                                   "JOIN pragma_index_info(il.name) AS ii WHERE ii.name = ?"));
                index.addBindValue(table);
                index.addBindValue(QString::fromUtf8(def.fields[def.keyField].name));
                bool found = false;
                bool unique = false;
                if (index.exec()) {
                    while (index.next()) {
                        found = true;
                        unique = unique || index.value(0).toInt() == 1;
                    }
                }
                if (!found)
                    faults << QStringLiteral("%1: нет индекса по полю %2")
                                  .arg(table, QString::fromUtf8(def.fields[def.keyField].name));
                else if (def.key == db::KeyKind::Unique && !unique)
                    faults << QStringLiteral("%1: индекс по полю %2 не требует уникальности ключей")
                                  .arg(table, QString::fromUtf8(def.fields[def.keyField].name));
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return faults;
}

int check(const Options& options)
{
    const QString file = databaseFile(options.alias);
    if (!QFileInfo::exists(file)) {
        say(noDatabase(options.alias, file));
        return Refused;
    }
    const QStringList faults = databaseFaults(file);
    for (const QString& fault : faults)
        print(QStringLiteral("%1: %2").arg(file, fault));
    if (!faults.isEmpty()) {
        print(QStringLiteral("%1: найдено неисправностей: %2").arg(file).arg(faults.size()));
        return Refused;
    }
    print(QStringLiteral("%1: неисправностей не найдено").arg(file));
    return Done;
}

} // namespace tool
