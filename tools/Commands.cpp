// init, show-paradox, export-csv, backup and check.
#include "Progress.h"
#include "Tool.h"
#include "db/Csv.h"
#include "db/Database.h"
#include "db/Engine.h"
#include "db/Error.h"
#include "db/Schema.h"
#include "paradox/Reader.h"

#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tool
{

namespace
{

// Carries out the tool's commands, each returning Done, Refused or, where it can be stopped,
// Interrupted. Rows and results go to standard output, errors and warnings to standard error, so
// redirected CSV stays free of messages. Ctrl-C only sets this flag: row loops poll it and the
// backup's SQLite statement is stopped by it, after which the command removes its unfinished file.
// init and export-csv reach the database through db::Database, while backup and check open
// read-only SQLite connections of their own and so need the file to exist beforehand.
volatile std::sig_atomic_t interruptSeen = 0;

// A signal handler may do very little; setting a volatile sig_atomic_t is allowed, while printing
// or removing files has to wait for the normal flow.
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
    return db::Database::makeEngine(alias, db::EngineOptions::Mode::Init)->location();
}

// Standard output as a QFile, for CSV written there.
std::unique_ptr<QFile> standardOutput()
{
    // A QFile opened on a FILE* does not close it, so standard output stays usable by print()
    // after this object is gone.
    auto out = std::make_unique<QFile>();
    out->open(stdout, QIODevice::WriteOnly);
    return out;
}

// A short write counts as a failure. Success means only that QFile took the bytes into its buffer,
// so callers must also check flush() at the end.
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

// The alias's database for a command that only reads it, on a read-only connection of its own:
// it takes no lock a writer would wait for and never changes the database. Null, with `failure`
// set, when it cannot be opened; `missing` tells a database that does not exist.
std::unique_ptr<db::Engine> openReadOnly(const QString& alias, QString* failure, bool* missing)
{
    auto engine = db::Database::makeEngine(alias, db::EngineOptions::Mode::ReadOnly);
    try {
        engine->connect();
    } catch (const db::EngineError& error) {
        *missing = error.kind() == db::ErrorKind::NoDatabase;
        *failure = *missing ? noDatabase(alias, engine->location()) : error.text();
        return nullptr;
    } catch (const db::Error& error) {
        *missing = false;
        *failure = error.text();
        return nullptr;
    }
    return engine;
}

} // namespace

// Words the common errno values in Russian and leaves the rest to strerror(). Take errno before
// making other calls and pass it in, since those calls may change it.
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

// Finds the likeliest reason by looking at the path again. The order matters: a missing file also
// counts as unreadable, so existence is tested first. `detail` is used when none of the checks
// explains the failure.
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

// Until this is called, both signals end the process at once, with no chance to remove a
// half-written file.
void watchInterrupts()
{
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

bool interrupted()
{
    return interruptSeen != 0;
}

// Returns a file open for writing, or null with *error set. A new file is readable and writable by
// its owner alone. An existing regular file is refused in either mode; with `orStream` an existing
// pipe or device, such as /dev/null, is opened as it stands.
std::unique_ptr<QFile> createPrivateFile(const QString& path, bool orStream, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes the test for an existing file and the creation one step, so no file appearing
    // in between can be overwritten.
    int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600); // a umask that took bits away
    } else if (errno == EEXIST) {
        struct stat existing {
        };
        // stat() may change errno, so each branch sets it anew or leaves it to the second open();
        // the message below is chosen by it. A folder is reported as a folder, not as a file that
        // already exists.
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
    // On success the QFile owns the descriptor and closes it. If this open fails, the descriptor
    // is still ours and is closed by hand.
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
    // Has to be asked before forAlias(), which creates the file; afterwards the answer would be
    // yes in either case.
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
    // The journal of changes is none of the tables, but it is exported when asked by name.
    const db::TableDef* def = db::findReadableTable(table);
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
    const QString name = QString::fromUtf8(def->name);
    const db::RowSet rows{name, def->fields, def->keyField, std::nullopt, false, name};
    std::vector<bool> textFields;
    for (const db::FieldDef& field : def->fields)
        textFields.push_back(!field.isNumber());
    QStringList values;
    qint64 count = 0;
    QString unread;
    bool whole = false;
    try {
        whole = database->engine().scanRows(
            rows,
            [&](const db::RowData& row) {
                if (!written || interrupted())
                    return false;
                values.clear();
                for (const QVariant& v : row.values)
                    values << (v.isNull() ? QString() : v.toString());
                written = writeAll(*out, csv::line(values, textFields));
                ++count;
                return true;
            },
            &unread);
    } catch (const db::Error&) {
        discard(); // not even the first row could be read (a damaged or locked file)
        throw;
    }
    // A row that cannot be read (a damaged file) ends the walk as the last row does.
    if (!whole) {
        discard();
        say(QStringLiteral("kartoteka-db: экспорт не сделан: таблица %1 прочитана не вся "
                           "(записей: %2): %3")
                .arg(name)
                .arg(count)
                .arg(unread));
        return Refused;
    }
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
    const QString done = QStringLiteral("%1: экспортировано записей: %2").arg(name).arg(count);
    if (file.isEmpty())
        say(done); // standard output carries the rows
    else
        print(done);
    return Done;
}

int backup(const QString& path, const Options& options)
{
    QString failure;
    bool missing = false;
    const auto engine = openReadOnly(options.alias, &failure, &missing);
    if (missing) {
        say(failure);
        return Refused;
    }
    // The copy is made into a new, empty file of mode 0600, whole from one read transaction,
    // so a running program's writes are either in it or not.
    QString error;
    auto target = createPrivateFile(path, false, &error);
    if (!target) {
        say(QStringLiteral("kartoteka-db: ") + error);
        return Refused;
    }
    target->close();
    if (engine) {
        try {
            engine->backup(path, [] { return interrupted(); });
        } catch (const db::Error& copyFailure) {
            failure = copyFailure.text();
        }
    }
    if (interrupted()) {
        QFile::remove(path); // a part of a copy, or one the user stopped, is no backup
        say(QStringLiteral("kartoteka-db: прервано; резервная копия не сделана"));
        return Interrupted;
    }
    if (!failure.isEmpty()) {
        QFile::remove(path);
        say(QStringLiteral("kartoteka-db: резервная копия не сделана: ") + failure);
        return Refused;
    }
    print(QStringLiteral("%1: копия %2").arg(path, engine->location()));
    return Done;
}

QStringList databaseFaults(const QString& alias, const QString& file)
{
    return db::Database::makeEngine(alias, db::EngineOptions::Mode::ReadOnly)->checkCopy(file);
}

int check(const Options& options)
{
    QString failure;
    bool missing = false;
    const auto engine = openReadOnly(options.alias, &failure, &missing);
    if (missing) {
        say(failure);
        return Refused;
    }
    // Checking creates and mends nothing.
    const QString file = databaseFile(options.alias);
    QStringList faults;
    if (!engine)
        faults << QStringLiteral("не удаётся открыть файл: ") + failure;
    else
        faults = engine->check();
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
