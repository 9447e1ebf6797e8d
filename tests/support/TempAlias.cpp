/*
 * Swaps the process's XDG directories for folders in a temporary directory and, in a server run,
 * also prepares a fresh database and an alias file naming it. The destructor undoes this in order:
 * open aliases are closed, then the server database is dropped, then the environment is put back.
 * server_ doubles as the engine switch: where it is set, writing and reading as another program go
 * through TestServer, otherwise through a short-lived QSQLITE connection to databaseFile().
 */
#include "TempAlias.h"

#include "QueryRows.h"
#include "TestServer.h"
#include "db/Database.h"
#include "db/postgres/Connection.h"
#include "db/postgres/Layout.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <poll.h>
#include <sys/ioctl.h>

TempAlias::TempAlias() : oldConfig_(qgetenv("XDG_CONFIG_HOME")), oldData_(qgetenv("XDG_DATA_HOME"))
{
    // Aliases opened earlier in the process are closed before the variables change, so that none
    // goes on with the directories in force until now.
    db::Database::closeAll();
    QDir(dir_.path()).mkpath(QStringLiteral("config"));
    QDir(dir_.path()).mkpath(QStringLiteral("data"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path() + QStringLiteral("/data")));
    if (!onServer())
        return;
    // The database's owner prepares it, as kartoteka-db init does.
    server_ = std::make_unique<TestServer>();
    {
        // The owner's connection lives in this block alone and is gone before the alias is
        // written.
        db::postgres::Connection owner(QStringLiteral("s"), server_->settings());
        db::postgres::migrate(owner, true);
    }
    QDir(dir_.path()).mkpath(QStringLiteral("config/kartoteka"));
    server_->writeAlias(dir_.path() + QStringLiteral("/config/kartoteka/aliases.ini"),
                        QStringLiteral("s"));
}

bool TempAlias::onServer()
{
    return qEnvironmentVariable("KARTOTEKA_TEST_ENGINE") == QLatin1String("postgresql");
}

TempAlias::~TempAlias()
{
    db::Database::closeAll();
    server_.reset();
    // A variable that was not set before comes back empty, which the XDG base directory rules
    // treat like an unset one.
    qputenv("XDG_CONFIG_HOME", oldConfig_);
    qputenv("XDG_DATA_HOME", oldData_);
}

QString TempAlias::aliasDirectory() const
{
    return db::Database::aliasDirectory(QStringLiteral("s"));
}

QString TempAlias::databaseFile() const
{
    return aliasDirectory() + QLatin1Char('/') + db::Database::fileName();
}

void TempAlias::pointAliasAt(const QString& directory) const
{
    QDir(dir_.path()).mkpath(QStringLiteral("config/kartoteka"));
    const QString failure =
        db::writeAliasPath(dir_.path() + QStringLiteral("/config/kartoteka/aliases.ini"),
                           QStringLiteral("s"), directory);
    if (!failure.isEmpty())
        qFatal("%s", qPrintable(failure));
    db::Database::closeAll(); // the next opening resolves the alias anew
}

bool TempAlias::writeAsAnotherProgram(const QStringList& statements) const
{
    if (server_) {
        // The server tells this program's open connection of the commit a moment after it
        // returns: the test's next step waits for the notice to be in the connection's
        // socket, as the next step on a file reads the file's change counter. A write that
        // tells nothing (a table without notices) goes on after the deadline.
        const auto database = db::Database::opened(QStringLiteral("s"));
        // -1 when the alias is not open in this program: nobody here waits for a notice, and the
        // loop below is skipped.
        const int socket = database ? database->engine().noticeSocket() : -1;
        // Bytes lying unread in the socket; 0 also stands for no socket and for a failed ioctl.
        const auto held = [socket] {
            int bytes = 0;
            return socket >= 0 && ::ioctl(socket, FIONREAD, &bytes) == 0 ? bytes : 0;
        };
        // Measured before the statements run, so that the notice shows as growth: with 40 bytes
        // already waiting, the loop ends once more than 40 are held.
        const int before = held();
        if (!server_->run(statements))
            return false;
        QDeadlineTimer deadline(2000);
        while (socket >= 0 && held() <= before && !deadline.hasExpired()) {
            // Bytes held already keep the socket readable: then only the time passes.
            pollfd readable{socket, static_cast<short>(before > 0 ? 0 : POLLIN), 0};
            ::poll(&readable, 1, 1);
        }
        return true;
    }
    const QString name = QStringLiteral("another program");
    bool done = true;
    {
        // The connection and its query must be destroyed before removeDatabase(), hence the inner
        // block; Qt otherwise reports the connection as still in use.
        QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        connection.setDatabaseName(databaseFile());
        done = connection.open();
        QSqlQuery query(connection);
        for (const QString& statement : statements) {
            if (!done)
                break;
            // The first failure ends the run: later statements are not tried, and those before it
            // stay in effect unless the statements opened a transaction.
            done = query.exec(statement);
            if (!done)
                qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

QList<QVariantList> TempAlias::readAsAnotherProgram(const QString& select) const
{
    if (server_)
        return server_->rows(select);
    const QString name = QStringLiteral("another program");
    QList<QVariantList> rows;
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        connection.setDatabaseName(databaseFile());
        if (!connection.open())
            qWarning("%s: %s", qPrintable(select), qPrintable(connection.lastError().text()));
        QSqlQuery query(connection);
        if (connection.isOpen() && !query.exec(select)) {
            qWarning("%s: %s", qPrintable(select), qPrintable(query.lastError().text()));
        } else if (connection.isOpen()) {
            rows = remainingRows(query);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}
