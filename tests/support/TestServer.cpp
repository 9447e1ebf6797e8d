/*
 * Creates a PostgreSQL database in the constructor, runs SQL on it and drops it in the destructor.
 * Statements, single values and row lists all go through withConnection(), which opens a QPSQL
 * connection for that one call, so no session state carries over to the next. Creating and
 * dropping use the postgres database instead, since PostgreSQL does not drop a database from a
 * session connected to it. KARTOTEKA_TEST_PGHOST must be set before an object is made; otherwise
 * the constructor ends the process.
 */
#include "TestServer.h"

#include "QueryRows.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtGlobal>
#include <unistd.h>

namespace
{

// Together with the process id it tells the databases apart: the second object in process 4711
// gets kartoteka_test_4711_2.
int databaseCounter = 0;

// Returns what `work` returns. When the connection does not open, the value-initialised result
// comes back: false from run(), an invalid QVariant from value(), an empty list from rows().
template <typename Work> auto withConnection(const QString& database, Work work)
{
    static int counter = 0;
    // The counter exists once per instantiation, so run(), value() and rows() can arrive at the
    // same name; that works because the connection is removed before the call returns.
    const QString name = QStringLiteral("test server %1").arg(++counter);
    using Result = decltype(work(std::declval<QSqlDatabase&>()));
    Result result{};
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        connection.setHostName(TestServer::socketFolder());
        connection.setDatabaseName(database);
        if (connection.open())
            result = work(connection);
        else
            qWarning("cannot connect to the test cluster: %s",
                     qPrintable(connection.lastError().text()));
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace

QString TestServer::socketFolder()
{
    return qEnvironmentVariable("KARTOTEKA_TEST_PGHOST");
}

TestServer::TestServer(bool create)
    : database_(QStringLiteral("kartoteka_test_%1_%2").arg(::getpid()).arg(++databaseCounter))
{
    if (socketFolder().isEmpty())
        qFatal("no PostgreSQL test cluster: KARTOTEKA_TEST_PGHOST is not set (run the test "
               "through ctest, whose fixture starts one)");
    if (create && !run({QStringLiteral("CREATE DATABASE \"%1\" ENCODING 'UTF8' LC_COLLATE 'C' "
                                       "LC_CTYPE 'C.UTF-8' TEMPLATE template0")
                            .arg(database_)},
                       true))
        qFatal("cannot create the test database %s", qPrintable(database_));
}

TestServer::~TestServer()
{
    // FORCE ends sessions still connected, which would make the drop fail; IF EXISTS covers an
    // object whose database was never made.
    run({QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(database_)}, true);
}

db::AliasSettings TestServer::settings() const
{
    db::AliasSettings settings;
    settings.driver = QStringLiteral("postgresql");
    settings.host = socketFolder();
    settings.database = database_;
    return settings;
}

void TestServer::writeAlias(const QString& file, const QString& alias) const
{
    const QString failure = db::writeAliasServer(file, alias, settings());
    if (!failure.isEmpty())
        qFatal("%s", qPrintable(failure));
}

bool TestServer::run(const QStringList& statements, bool maintenance) const
{
    return withConnection(
        maintenance ? QStringLiteral("postgres") : database_, [&](QSqlDatabase& connection) {
            QSqlQuery query(connection);
            for (const QString& statement : statements) {
                if (!query.exec(statement)) {
                    qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
                    // Statements before the failing one stay in effect, as no transaction is
                    // opened here.
                    return false;
                }
            }
            return true;
        });
}

QVariant TestServer::value(const QString& statement) const
{
    return withConnection(database_, [&](QSqlDatabase& connection) {
        QSqlQuery query(connection);
        if (!query.exec(statement) || !query.next())
            return QVariant();
        return query.value(0);
    });
}

QList<QVariantList> TestServer::rows(const QString& statement) const
{
    return withConnection(database_, [&](QSqlDatabase& connection) {
        QSqlQuery query(connection);
        query.setForwardOnly(true);
        if (!query.exec(statement)) {
            qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
            return QList<QVariantList>();
        }
        return remainingRows(query);
    });
}
