/*
 * Holds a lock on the test database from a second connection, so that a statement of the program
 * blocks on it, and cancels that statement through the statement watch. The lock lasts as long as
 * the holder's open transaction, which release() rolls back. The watch asks the holder on each
 * call, so the holder must outlive it.
 */
#include "LockHolder.h"

#include "db/Database.h"
#include "db/StatementWatch.h"
#include "db/postgres/Connection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

LockHolder::LockHolder(const TempAlias& alias, const QStringList& serverStatements)
{
    if (TempAlias::onServer()) {
        server_ = std::make_unique<db::postgres::Connection>(
            QStringLiteral("holder"), *db::Database::aliasSettings(QStringLiteral("s")));
        server_->begin();
        for (const QString& statement : serverStatements)
            server_->run(statement);
    } else {
        fileConnection_ = QStringLiteral("lock holder");
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), fileConnection_);
        other.setDatabaseName(alias.databaseFile());
        QSqlQuery hold(other);
        // BEGIN IMMEDIATE takes SQLite's write lock at once; a plain BEGIN would take none until
        // the first write.
        if (!other.open() || !hold.exec(QStringLiteral("BEGIN IMMEDIATE")))
            qFatal("cannot hold the file's lock: %s", qPrintable(hold.lastError().text()));
    }
    held_ = true;
}

LockHolder::~LockHolder()
{
    release();
}

void LockHolder::release()
{
    if (!held_)
        return;
    // Cleared first, so the destructor does nothing after an explicit release().
    held_ = false;
    if (server_) {
        server_->rollback();
        server_.reset();
        return;
    }
    {
        // Only temporaries refer to the connection here, since removeDatabase() needs every query
        // and handle on it gone.
        QSqlQuery(QSqlDatabase::database(fileConnection_)).exec(QStringLiteral("ROLLBACK"));
        QSqlDatabase::database(fileConnection_).close();
    }
    QSqlDatabase::removeDatabase(fileConnection_);
}

bool LockHolder::waitedFor()
{
    if (!server_)
        return true;
    return server_
               ->value(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                      "wait_event_type = 'Lock' AND datname = "
                                      "current_database() AND pid <> pg_backend_pid()"))
               .toInt() > 0;
}

CancelWhenWaiting::CancelWhenWaiting(LockHolder& holder)
{
    db::setStatementWatch([this, &holder](qint64 elapsed) {
        if (elapsed < 0) {
            toldEnd_ = true;
            return false;
        }
        ++asked_;
        return holder.waitedFor();
    });
}

CancelWhenWaiting::~CancelWhenWaiting()
{
    // The watch captured this object, so it must not stay installed.
    db::setStatementWatch({});
}
