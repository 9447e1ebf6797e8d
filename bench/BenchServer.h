#pragma once

#include "db/AliasSettings.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

// A PostgreSQL cluster of the benchmark's own, made and started in a folder under /tmp and
// stopped and removed again when the object goes: initdb (no waiting for the disk while it
// builds), then the server on a private Unix socket and on 127.0.0.1 at a free port. The
// socket trusts whoever reaches it (its folder is the server user's alone); 127.0.0.1 wants
// the superuser's password, a random one that only this process's ~/.pgpass stand-in
// (PGPASSFILE, mode 0600) holds. Durability is the server's default (each commit waits for
// the disk), as the card file's is. Run as root, the server runs as the postgres user. With
// KARTOTEKA_BENCH_LOG_STATEMENTS set, the server's log (named on start) lists every statement;
// KARTOTEKA_BENCH_SERVER_SETTINGS gives the server settings of its own ("name=value ...", e.g.
// "shared_buffers=1GB log_min_duration_statement=0"), the server's defaults otherwise.
class BenchServer
{
public:
    // Exits the process with a message when the cluster cannot be made or started.
    BenchServer();
    ~BenchServer();
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    enum class Route { Socket, Tcp };
    // The settings that reach `database` on this cluster by the route.
    db::AliasSettings settings(const QString& database, Route route) const;
    int port() const { return port_; }

    // Makes `database` with the program's layout, as kartoteka-db init does.
    void createDatabase(const QString& database) const;

    // Fills a table of `database` with rows through COPY, in place of what it held: `next`
    // gives the values of each row in the table's field order (as the engine takes them:
    // converted for each field first) until it returns false.
    void copyRows(const QString& database, const QString& table,
                  const std::function<bool(QVariantList&)>& next) const;

    // Runs statements on `database` as the superuser, over the socket; exits on a failure.
    void run(const QString& database, const QStringList& statements) const;
    // What the server's autovacuum does after a load, at once: the planner's figures and the
    // visibility map (a count reads the index alone) of every table of `database`.
    void analyze(const QString& database) const;

private:
    QStringList asOwner(const QString& program) const;
    // Stops the server and removes its folder once this process has ended however it ended
    // (an exception, a signal): a shell that waits on a pipe only this process writes.
    void guard();

    QTemporaryDir folder_;
    std::unique_ptr<QProcess> guard_;
    QString base_;
    QString bin_;
    QString socket_;
    QString password_;
    int port_ = 0;
    bool started_ = false;
};

// The engines a benchmark compares, from its --engines= option: sqlite, socket (the server
// over its Unix socket) and tcp (the server over 127.0.0.1), comma-separated.
struct BenchEngine {
    QString name;  // as the option names it
    QString alias; // the alias that reaches it
    bool server = false;
    BenchServer::Route route = BenchServer::Route::Socket;
};
// The engines the arguments name (by default only sqlite); takes the option out of the list.
// Exits with a message for an engine it does not know.
std::vector<BenchEngine> benchEngines(QStringList& arguments);
// Whether any of them is the server.
bool anyServer(const std::vector<BenchEngine>& engines);

// For a benchmark whose cards the alias "s" names: with KARTOTEKA_BENCH_ENGINE=socket or tcp,
// a server of the benchmark's own, and the alias "s" in the aliases.ini under `configRoot`
// naming the database `benchDatabase` on it by that route (the database made, empty); none,
// the card file staying, without it or with sqlite.
extern const QString benchDatabase;
std::unique_ptr<BenchServer> serveAliasFromEnvironment(const QString& configRoot);
