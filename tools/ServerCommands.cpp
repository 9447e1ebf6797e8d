// The commands on an alias that names a database server: where, set-alias, init, migrate and
// check; the others refuse such an alias until they can serve it.
#include "Tool.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Password.h"
#include "db/Schema.h"
#include "db/postgres/Backup.h"
#include "db/postgres/Connection.h"
#include "db/postgres/Layout.h"
#include "db/postgres/Roles.h"

#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace tool
{

namespace
{

// Reads a password from the terminal without echoing it; none without a terminal (a script
// keeps its password in ~/.pgpass) or when the user gives none.
std::optional<QString> passwordFromTerminal(const QString& question)
{
    // The terminal is opened by name, not through standard input or output, so a password can be
    // asked for while those are redirected, as when the journal's CSV goes to a file.
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        return std::nullopt;
    termios saved{};
    if (::tcgetattr(tty, &saved) != 0) {
        ::close(tty);
        return std::nullopt;
    }
    // Changing a copy keeps the terminal's other settings, and `saved` stays as it was for putting
    // them back. ICANON makes the terminal hand over whole lines, so the user can correct typing
    // errors before Enter.
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ICANON;
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
    const QByteArray prompt = (question + QLatin1Char(' ')).toUtf8();
    // A failed prompt doesn't stop the reading; the variable only takes the result that write()
    // wants used.
    [[maybe_unused]] const ssize_t shown = ::write(tty, prompt.constData(), size_t(prompt.size()));
    QByteArray line;
    char c = 0;
    bool ended = false;
    // One byte at a time, so nothing after the newline is consumed. If the input ends or a read
    // fails first, `ended` stays false and the part already typed is not taken for a password.
    while (::read(tty, &c, 1) == 1) {
        if (c == '\n') {
            ended = true;
            break;
        }
        line += c;
    }
    ::tcsetattr(tty, TCSAFLUSH, &saved);
    // The user's own Enter was not echoed, so the cursor is moved to a new line here.
    [[maybe_unused]] const ssize_t newline = ::write(tty, "\n", 1);
    ::close(tty);
    QString password = QString::fromUtf8(line);
    // Must follow fromUtf8, which makes its own copy of the text; this wipes the typed bytes left
    // in the buffer.
    line.fill('\0');
    if (!ended || password.isEmpty())
        return std::nullopt;
    return password;
}

// The command to suggest to the user: the alias "s" needs no --alias, while an alias "archive"
// gives "kartoteka-db init --alias archive".
QString initCommand(const QString& alias)
{
    return alias == QLatin1String("s") ? QStringLiteral("kartoteka-db init")
                                       : QStringLiteral("kartoteka-db init --alias %1").arg(alias);
}

} // namespace

// Empty both for an alias without settings and for one that doesn't name a server; openDatabase
// treats the two alike, as a local file. It may throw db::Error, which openDatabase catches.
std::optional<db::AliasSettings> serverAlias(const QString& alias)
{
    std::optional<db::AliasSettings> settings = db::Database::aliasSettings(alias);
    if (!settings || !db::postgres::namesServer(*settings))
        return std::nullopt;
    // A side effect that callers rely on: the terminal prompt is in place before any connection is
    // made with these settings. An alias that names no server doesn't set it.
    db::setPasswordPrompt(&passwordFromTerminal);
    return settings;
}

// Prints what the settings say without connecting, so it also answers when the server can't be
// reached. The port and sslmode are shown only when they are set.
int serverWhere(const QString& alias, const db::AliasSettings& settings)
{
    Q_UNUSED(alias);
    print(QStringLiteral("сервер PostgreSQL: %1")
              .arg(settings.host.isEmpty() ? QStringLiteral("localhost") : settings.host));
    if (settings.port > 0)
        print(QStringLiteral("порт: %1").arg(settings.port));
    print(QStringLiteral("база данных: %1").arg(settings.database));
    print(QStringLiteral("пользователь: %1").arg(db::postgres::userName(settings)));
    if (!settings.sslmode.isEmpty())
        print(QStringLiteral("sslmode: %1").arg(settings.sslmode));
    return Done;
}

// Creates what is missing and can be run again on a database that has its tables. Nothing is
// caught here, so a failed step skips the later ones and its error goes to the caller.
int serverInit(const QString& alias, const db::AliasSettings& settings)
{
    bool created = false;
    const auto connection = db::postgres::connectCreating(alias, settings, &created);
    // Comes before migrate, so that a user turned down here has not changed the tables.
    db::postgres::requireRoleManager(*connection);
    const db::postgres::Migration done = db::postgres::migrate(*connection, true);
    db::postgres::setUpRoles(*connection);
    const QString where = QStringLiteral("база данных %1").arg(db::postgres::serverName(settings));
    // A `from` of 0 means that there were no tables before; `created` then tells whether the
    // database itself is new too. From 3 to 5 is reported as an update, and 5 to 5 as already
    // there.
    if (done.from == 0)
        print(QStringLiteral("%1: %2 (структура — шаг %3)")
                  .arg(where, created ? QStringLiteral("создана со всеми таблицами")
                                      : QStringLiteral("таблицы созданы"))
                  .arg(done.to));
    else if (done.from < done.to)
        print(QStringLiteral("%1: таблицы уже есть; структура обновлена с шага %2 до шага %3")
                  .arg(where)
                  .arg(done.from)
                  .arg(done.to));
    else
        print(QStringLiteral("%1: таблицы уже есть (структура — шаг %2)").arg(where).arg(done.to));
    print(QStringLiteral("%1: роли %2 (владелец), %3 и %4 готовы")
              .arg(where, db::postgres::ownerRole(), db::postgres::officerRole(),
                   db::postgres::viewerRole()));
    return Done;
}

// Brings the tables to the newest step but, unlike serverInit, neither creates the database nor
// sets up the roles. Having nothing to update counts as success.
int serverMigrate(const QString& alias, const db::AliasSettings& settings)
{
    db::postgres::Connection connection(alias, settings);
    const db::postgres::Migration done = db::postgres::migrate(connection, false);
    const QString where = QStringLiteral("база данных %1").arg(db::postgres::serverName(settings));
    if (done.from < done.to)
        print(QStringLiteral("%1: структура обновлена с шага %2 до шага %3")
                  .arg(where)
                  .arg(done.from)
                  .arg(done.to));
    else
        print(QStringLiteral("%1: структура уже новейшая (шаг %2)").arg(where).arg(done.to));
    return Done;
}

// Reports the faults and changes nothing. The result is Refused as soon as there is one fault, so
// a script can go by the exit status.
int serverCheck(const QString& alias, const db::AliasSettings& settings)
{
    db::postgres::Connection connection(alias, settings);
    const QStringList faults = db::postgres::checkLayout(connection);
    const QString where = QStringLiteral("база данных %1").arg(db::postgres::serverName(settings));
    for (const QString& fault : faults)
        print(QStringLiteral("%1: %2").arg(where, fault));
    if (!faults.isEmpty()) {
        print(QStringLiteral("%1: найдено неисправностей: %2").arg(where).arg(faults.size()));
        // The advice to run init is given only when the stored layout version is 0, the same value
        // from which serverInit reports creating the tables.
        if (db::postgres::storedLayoutVersion(connection) == 0)
            say(QStringLiteral("kartoteka-db: таблицы программы создаёт %1")
                    .arg(initCommand(alias)));
        return Refused;
    }
    print(QStringLiteral("%1: неисправностей не найдено").arg(where));
    return Done;
}

// Prints a line for each table, its name and row count parted by a tab. requireUsable comes first,
// ahead of the counting.
int serverTables(const QString& alias, const db::AliasSettings& settings)
{
    db::postgres::Connection connection(alias, settings);
    db::postgres::requireUsable(connection);
    for (const db::TableDef& def : db::allTables())
        print(
            QStringLiteral("%1\t%2")
                .arg(QString::fromUtf8(def.name))
                .arg(connection
                         .value(QStringLiteral("SELECT count(*) FROM %1").arg(db::quoted(def.name)))
                         .toLongLong()));
    return Done;
}

// Once the file is made, each failure handled here removes it again, so that a partial dump is not
// left looking like a backup. Errors from the first connection go to the caller.
int serverBackup(const QString& path, const QString& alias, const db::AliasSettings& settings)
{
    // The database is reached first: one that cannot be leaves no file behind.
    {
        // This connection serves only as a test and is closed at the end of the block;
        // dumpDatabase gets the settings, not the connection.
        db::postgres::Connection connection(alias, settings);
        db::postgres::requireUsable(connection);
    }
    QString error;
    const std::unique_ptr<QFile> out = createPrivateFile(path, false, &error);
    if (!out) {
        say(QStringLiteral("kartoteka-db: ") + error);
        return Refused;
    }
    try {
        // The dump is written straight to the file's descriptor. `interrupted` is passed as a
        // function, so that the dump can be stopped while it runs.
        db::postgres::dumpDatabase(settings, out->handle(), &interrupted);
    } catch (const db::Error& failure) {
        out->close();
        QFile::remove(path);
        // A dump stopped by the user arrives here as a db::Error too, so the flag decides between
        // Interrupted and Refused.
        if (interrupted()) {
            say(QStringLiteral("kartoteka-db: прервано; копия не сделана"));
            return Interrupted;
        }
        say(QStringLiteral("kartoteka-db: ") + failure.text());
        return Refused;
    }
    // flush() hands Qt's buffer to the system and fsync() waits for the disk, in that order.
    // Success is reported only after both, since a full disk may show itself only here.
    if (!out->flush() || ::fsync(out->handle()) != 0) {
        // errno is read at once, because close() and remove() may overwrite it.
        const QString why = systemError(errno);
        out->close();
        QFile::remove(path);
        say(QStringLiteral("kartoteka-db: не удаётся записать %1: %2").arg(path, why));
        return Refused;
    }
    out->close();
    print(QStringLiteral("%1: копия базы данных %2 (формат pg_dump custom; восстанавливается "
                         "командой pg_restore)")
              .arg(path, db::postgres::serverName(settings)));
    return Done;
}

// Doesn't connect to the server. It returns Refused itself, so a caller can return its result
// directly.
int serverRefusal(const QString& command, const QString& alias, const db::AliasSettings& settings)
{
    // The list of working commands is plain text: a command that learns to work with a server must
    // be added here by hand.
    say(QStringLiteral("kartoteka-db: псевдоним «%1» называет базу данных %2 PostgreSQL; "
                       "команда %3 с базой данных на сервере в этой версии не "
                       "работает (работают where, set-alias, init, migrate, check, tables, "
                       "export-csv, import-csv, import-paradox, copy-to, backup, grant, revoke и "
                       "journal)")
            .arg(alias, db::postgres::serverName(settings), command));
    return Refused;
}

// Only prints the command to run, with the owner role and the path filled in; the user puts in the
// database's name. With --single-transaction, a pg_restore that fails leaves the database as it
// was.
int serverRestoreRefusal(const QString& path, const QString& alias,
                         const db::AliasSettings& settings)
{
    // Putting a dump back replaces the tables with ones owned by whoever restores them: their
    // owner role, rights and journal would be lost, so the database's owner does it by hand.
    say(QStringLiteral("kartoteka-db: псевдоним «%1» называет базу данных %2 PostgreSQL; копию, "
                       "сделанную backup, возвращает в неё её владелец командой pg_restore "
                       "(например, pg_restore --clean --if-exists --single-transaction "
                       "--no-owner --role=%3 --dbname=ИМЯ_БАЗЫ %4), затем kartoteka-db check")
            .arg(alias, db::postgres::serverName(settings), db::postgres::ownerRole(), path));
    return Refused;
}

} // namespace tool
