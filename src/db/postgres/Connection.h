#pragma once

#include "db/AliasSettings.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

class QSqlError;
struct pg_conn;
struct pg_cancel;

namespace db::postgres
{

// How long connecting to the server may take before it counts as unreachable.
constexpr int connectTimeoutSeconds = 10;

// Whether the alias's settings name a PostgreSQL server rather than a file of this machine.
bool namesServer(const AliasSettings& settings);

// The server as messages name it: its host (or socket folder) and port, when given.
QString serverAddress(const AliasSettings& settings);
// The server's database as messages name it: «D» (сервер H:P).
QString serverName(const AliasSettings& settings);
// The role the connection logs in as: the alias's user, or else the login name.
QString loginName();
QString userName(const AliasSettings& settings);

// The libpq connection string naming the alias's database, each value quoted, so that no
// setting can add another (for the server's own programs, such as pg_dump).
QString connectionString(const AliasSettings& settings);

// The password the user typed for a server, kept in memory only for the connections of one
// run (a program connecting again after it lost the server): never written or logged.
struct TypedPassword {
    QString text;          // empty: none typed, or the server refused the one typed
    bool declined = false; // the user declined to give one: not asked again
    ~TypedPassword() { text.fill(QLatin1Char(' ')); }
};

class StatementThread;

// One connection to the alias's database on its server. A server that asks for a password
// gets it from libpq's own ~/.pgpass or, failing that, from the password prompt. The
// connection names itself to the server by the login name (application_name), so that an
// administrator sees whose workstation holds a lock.
class Connection
{
public:
    // Connects to the alias's database, or to `database` on the same server (the server's
    // maintenance database, for creating the alias's). Throws db::Error with a message that
    // names the server when it cannot connect.
    // With `typed`, a password typed before is tried first, and the user is asked only when
    // the server refuses it; the one typed now is kept there.
    Connection(const QString& alias, const AliasSettings& settings, const QString& database = {},
               TypedPassword* typed = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& alias() const { return alias_; }
    // libpq's own connection under the driver's, for what the driver does not offer (the
    // server's notices); null once the driver has none.
    pg_conn* native() const;
    const AliasSettings& settings() const { return settings_; }
    QSqlDatabase& sql() { return connection_; }

    // Runs a statement of the program's own text with its values bound in order; throws
    // db::Error with the message for its failure. The query is positioned before its first
    // row. Like every statement of the connection, under the statement watch.
    QSqlQuery run(const QString& sql, const QVariantList& binds = {});

    // The driver's steps on a query of this connection (its preparing and its running), under
    // the statement watch while the program watches its statements: on the window thread the
    // step runs on the connection's own thread meanwhile, so that the program's windows are
    // painted, and the user may cancel it (the server is asked to cancel it). A cancelled one
    // throws EngineError with ErrorKind::Cancelled; a step asked for while another runs, by an
    // event the watch let through, throws EngineError with ErrorKind::Busy. Otherwise they
    // answer as the query's own do.
    bool prepare(QSqlQuery& query, const QString& sql);
    bool exec(QSqlQuery& query);
    bool exec(QSqlQuery& query, const QString& sql);
    // Whether a statement of the connection runs under watch; throws as above if so.
    bool busy() const { return busy_; }
    void requireIdle() const;
    // Runs a statement as run() does, but one run once (a search's): its values sent with it,
    // with nothing prepared, and waited for on the calling thread under the same watch. Gives
    // no rows: returns the number of rows the statement wrote (as its command tag tells; 0 for
    // one that tells none). `table` names the table written, for the message of a refused
    // write.
    qint64 runWatched(const QString& sql, const QVariantList& binds, const QString& table = {});
    // Reads and drops what is left of a statement read one row at a time whose last rows
    // nobody read: libpq reads nothing after it (the server's notices included) and sends no
    // other statement meanwhile. Only while no statement is being read.
    void settle();
    // The first value of the statement's first row; a null QVariant when it has none.
    QVariant value(const QString& sql, const QVariantList& binds = {});

    void begin();
    void commit();
    // Does nothing while a statement runs under watch: the transaction is the one of the
    // statement that runs, not of the event that asks.
    void rollback();

    // The message for a failed statement, by its SQLSTATE; `table` names the table written.
    [[noreturn]] void fail(const QSqlError& error, const QString& table = {}) const;

    // What the connections of this process sent the server, each request a round trip over
    // the network: a statement, the preparing of one, BEGIN and COMMIT alike. Counted only
    // once a benchmark or a test has asked for it, on the connections opened from then on
    // (the count reads libpq's trace of the messages, which costs time).
    struct Requests {
        qint64 roundTrips = 0;
        qint64 prepares = 0;    // of which: preparing a statement
        qint64 deallocates = 0; // of which: forgetting a prepared statement
    };
    static void countRequests();
    static Requests requestsSent();

private:
    bool watched(QSqlQuery& query, const std::function<bool()>& step);

    QString alias_;
    AliasSettings settings_;
    QString name_;
    QSqlDatabase connection_;
    pg_cancel* cancel_ = nullptr; // for asking the server to cancel a running statement
    std::unique_ptr<StatementThread> thread_;
    bool busy_ = false;
};

// The SQLSTATE classes the program tells apart.
enum class Failure { Other, Busy, DuplicateKey, BadValue, NotPermitted, Disconnected };
Failure classify(const QString& sqlState);

} // namespace db::postgres
