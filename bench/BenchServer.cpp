/*
 * Builds a throwaway PostgreSQL cluster, runs it for as long as a BenchServer object lives, and
 * loads benchmark tables into it. The constructor goes from folder and password through initdb to
 * a started server, then starts a shell that cleans up even if the process is killed. settings()
 * turns the socket folder and port found there into connection settings, which createDatabase, run
 * and copyRows use over the socket. The free functions at the end read which engines to measure
 * and can point the alias "s" at such a server. Failures met here end the process through die().
 */
#include "BenchServer.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/Field.h"
#include "db/Schema.h"
#include "db/postgres/Connection.h"
#include "db/postgres/Layout.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// std::exit does not unwind the stack, so the destructor of a BenchServer held by a caller does
// not run. Once guard() has been called, its shell stops the server in that case.
[[noreturn]] void die(const QString& why)
{
    std::fprintf(stderr, "bench server: %s\n", qPrintable(why));
    std::exit(1);
}

QString serverPrograms()
{
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, newest first: as text, "9.6" would come before "16". toInt() gives 0
    // for a name that is not a whole number, so 9.6, 14 and 16 are tried as 16, 14, 9.6.
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& version : versions) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version);
        // A version folder may hold client programs alone, so it counts only when both server
        // programs are in it.
        if (QFile::exists(bin + QStringLiteral("/initdb")) &&
            QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    die(QStringLiteral("no PostgreSQL server found (initdb, pg_ctl); install postgresql"));
}

// A port of 127.0.0.1 that nothing listens on now.
int freePort()
{
    // The port in the address stays 0, which asks the kernel to pick a free one; getsockname then
    // tells which. The socket is closed before the server binds the port, so another process can
    // take it in between. The constructor therefore asks for a new port on each attempt.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (s >= 0)
        ::close(s);
    if (port == 0)
        die(QStringLiteral("no free port on 127.0.0.1"));
    return port;
}

// The first element of the command is the program, so the list must not be empty. A program that
// cannot start, runs past 120 seconds, crashes or returns a nonzero code gives false. The output,
// errors mixed in, is handed over in each of these cases, for the caller's message.
bool runProgram(const QStringList& command, QString* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.first(), command.mid(1));
    const bool finished = process.waitForFinished(120000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A value in COPY's text form.
QByteArray copyValue(const QVariant& value)
{
    // Null is tested before the conversion to text, which would turn it into an empty string, a
    // different value to COPY. A text that really reads \N leaves here as \\N, so it is not taken
    // for null.
    if (value.isNull())
        return QByteArrayLiteral("\\N");
    QByteArray text = value.toString().toUtf8();
    // Backslashes go first. If tabs were replaced before them, the backslash of the new \t would
    // be doubled too, and the server would read a backslash and a t instead of a tab.
    text.replace('\\', "\\\\");
    text.replace('\t', "\\t");
    text.replace('\n', "\\n");
    text.replace('\r', "\\r");
    return text;
}

} // namespace

BenchServer::BenchServer()
    : folder_(QDir::tempPath() + QStringLiteral("/kartoteka-bench-pg.XXXXXX")),
      bin_(serverPrograms())
{
    if (!folder_.isValid())
        die(QStringLiteral("cannot make a folder under %1").arg(QDir::tempPath()));
    base_ = folder_.path();
    // The server adds a file name such as /.s.PGSQL.54321 to this path, and the whole must fit a
    // Unix socket address, 108 bytes on Linux. Under /tmp it comes to 47, but a long temporary
    // path could exceed the limit.
    socket_ = base_ + QStringLiteral("/s");
    QDir().mkpath(socket_);
    const QString pwfile = base_ + QStringLiteral("/pwfile");
    // Base 36 gives digits and lowercase letters, at most 13 for each 64-bit number. The password
    // therefore holds no colon or backslash, which would need escaping in the password file for
    // libpq below.
    password_ = QString::number(QRandomGenerator::system()->generate64(), 36) +
                QString::number(QRandomGenerator::system()->generate64(), 36);
    {
        // The block closes the file, and so flushes it, before initdb reads it. The mode is
        // narrowed before the password is written.
        QFile file(pwfile);
        if (!file.open(QIODevice::WriteOnly))
            die(QStringLiteral("cannot write %1").arg(pwfile));
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.write(password_.toUtf8() + '\n');
    }
    // This comes after the password file is written, because initdb runs as postgres and must be
    // able to read it. The pgpass file is made later and stays with root, whose process reads it.
    if (::geteuid() == 0) {
        // The server refuses to run as root: its folders go to the postgres user.
        if (!runProgram({QStringLiteral("chown"), QStringLiteral("-R"), QStringLiteral("postgres:"),
                         base_}))
            die(QStringLiteral("cannot hand %1 to the postgres user").arg(base_));
    }
    // The superuser gets this name, and the pgpass line repeats it: libpq looks an entry up by
    // user as well, so the two must agree.
    const QString login = db::postgres::loginName();
    QString log;
    // The C collation sorts text by its bytes whatever the locale of the machine, so the order of
    // rows does not vary between machines. --no-sync concerns initdb's own files; it does not turn
    // off syncing in the server started later.
    const bool made = runProgram(
        asOwner(bin_ + QStringLiteral("/initdb"))
            << QStringLiteral("-D") << base_ + QStringLiteral("/data")
            << QStringLiteral("--no-sync") << QStringLiteral("--no-instructions")
            << QStringLiteral("-E") << QStringLiteral("UTF8") << QStringLiteral("--locale=C.UTF-8")
            << QStringLiteral("--lc-collate=C") << QStringLiteral("-U") << login
            << QStringLiteral("--auth-local=trust") << QStringLiteral("--auth-host=scram-sha-256")
            << QStringLiteral("--pwfile=") + pwfile,
        &log);
    QFile::remove(pwfile);
    if (!made)
        die(QStringLiteral("initdb failed:\n") + log);

    // Settings of the server's own (KARTOTEKA_BENCH_SERVER_SETTINGS="shared_buffers=1GB ..."),
    // as a department's administrator would give them; each one a plain name=value.
    QString settings;
    // The settings become part of one option string that pg_ctl passes through a shell, so quotes,
    // spaces and other shell characters are refused. shared_buffers=1GB passes; log_line_prefix=%m
    // does not, because of the percent sign.
    static const QRegularExpression setting(QStringLiteral("^[a-z_]+=[A-Za-z0-9._]+$"));
    for (const QString& one : qEnvironmentVariable("KARTOTEKA_BENCH_SERVER_SETTINGS")
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!setting.match(one).hasMatch())
            die(QStringLiteral("not a server setting: %1 (name=value)").arg(one));
        // Each setting brings its own leading space, as the text is appended straight after
        // max_connections=50. They come last on the command line, where a later -c wins:
        // max_connections=200 here replaces the 50.
        settings += QStringLiteral(" -c ") + one;
    }

    // The password for 127.0.0.1 is this process's only.
    const QString passFile = base_ + QStringLiteral("/pgpass");
    // Up to five attempts, each with a new port. The password file is rewritten each time because
    // its line names the port. If none succeeds, the message below shows the output of the last
    // one.
    for (int attempt = 0; attempt < 5 && !started_; ++attempt) {
        port_ = freePort();
        {
            QFile file(passFile);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                die(QStringLiteral("cannot write %1").arg(passFile));
            // libpq ignores a password file that the group or others can read.
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            file.write(
                QStringLiteral("127.0.0.1:%1:*:%2:%3\n").arg(port_).arg(login, password_).toUtf8());
        }
        // pg_ctl waits up to 60 seconds for the server to accept connections, well inside the 120
        // that runProgram allows, so a slow start is reported by pg_ctl itself.
        started_ = runProgram(
            asOwner(bin_ + QStringLiteral("/pg_ctl"))
                << QStringLiteral("-D") << base_ + QStringLiteral("/data") << QStringLiteral("-l")
                << base_ + QStringLiteral("/server.log") << QStringLiteral("-w")
                << QStringLiteral("-t") << QStringLiteral("60") << QStringLiteral("-o")
                << QStringLiteral("-c listen_addresses=127.0.0.1 -c port=%1 "
                                  "-c unix_socket_directories=%2 -c unix_socket_permissions=0700 "
                                  "-c max_connections=50%3%4")
                       .arg(port_)
                       .arg(socket_)
                       .arg(qEnvironmentVariableIsSet("KARTOTEKA_BENCH_LOG_STATEMENTS")
                                ? QStringLiteral(" -c log_statement=all")
                                : QString())
                       .arg(settings)
                << QStringLiteral("start"),
            &log);
    }
    if (!started_)
        die(QStringLiteral("the server did not start:\n") + log);
    qputenv("PGPASSFILE", QFile::encodeName(passFile));
    std::fprintf(stderr, "bench server: socket %s, 127.0.0.1:%d\n", qPrintable(socket_), port_);
    // The choice to keep the folder has to be made before guard(), which reads autoRemove() once
    // and builds its script from it.
    if (qEnvironmentVariableIsSet("KARTOTEKA_BENCH_LOG_STATEMENTS")) {
        // The log outlives the run, to be read.
        folder_.setAutoRemove(false);
        std::fprintf(stderr, "bench server: statements logged in %s/server.log\n",
                     qPrintable(base_));
    }
    guard();
}

BenchServer::~BenchServer()
{
    // The program's connections end before the server does.
    db::Database::closeAll();
    if (started_)
        runProgram(asOwner(bin_ + QStringLiteral("/pg_ctl"))
                   << QStringLiteral("-D") << base_ + QStringLiteral("/data")
                   << QStringLiteral("-m") << QStringLiteral("fast") << QStringLiteral("-w")
                   << QStringLiteral("stop"));
    // Closing the pipe lets the shell's cat end. Its own stop then finds no running server, and
    // the script goes on to the folder regardless. Waiting here lets that finish before the
    // members are destroyed.
    if (guard_) {
        guard_->closeWriteChannel();
        guard_->waitForFinished(30000);
    }
}

void BenchServer::guard()
{
    // The shell ignores the signals that end this process's group (timeout's, Ctrl+C) and
    // reads its input until it ends: when this process ends, the kernel closes the pipe.
    const bool keep = !folder_.autoRemove();
    // The shell gets base_ as $0 and the owner's pg_ctl command as "$@", so paths are never parsed
    // as script text. Run as root, "$@" expands to runuser -u postgres -- and the path of pg_ctl.
    // The immediate mode skips the shutdown checkpoint.
    const QString script =
        QStringLiteral("trap '' HUP INT TERM; cat >/dev/null; \"$@\" -D \"$0/data\" -m immediate "
                       "-w stop >/dev/null 2>&1; %1")
            .arg(keep ? QStringLiteral(":") : QStringLiteral("rm -rf \"$0\""));
    guard_ = std::make_unique<QProcess>();
    guard_->setProcessChannelMode(QProcess::ForwardedChannels);
    guard_->start(QStringLiteral("sh"), QStringList{QStringLiteral("-c"), script, base_}
                                            << asOwner(bin_ + QStringLiteral("/pg_ctl")));
    if (!guard_->waitForStarted())
        die(QStringLiteral("cannot start the shell that stops the server at the end"));
}

QStringList BenchServer::asOwner(const QString& program) const
{
    // The "--" ends runuser's own options; without it the -D that callers append could be taken as
    // one of them.
    if (::geteuid() == 0)
        return {QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"),
                QStringLiteral("--"), program};
    return {program};
}

db::AliasSettings BenchServer::settings(const QString& database, Route route) const
{
    db::AliasSettings s;
    s.driver = QStringLiteral("postgresql");
    // To libpq a host that begins with a slash is a socket folder. The port matters there too, as
    // it is part of the socket file's name.
    s.host = route == Route::Socket ? socket_ : QStringLiteral("127.0.0.1");
    s.port = port_;
    s.database = database;
    // No TLS to the machine itself: the figure is the protocol's, as over a trusted LAN.
    if (route == Route::Tcp)
        s.sslmode = QStringLiteral("disable");
    return s;
}

void BenchServer::createDatabase(const QString& database) const
{
    try {
        bool created = false;
        auto owner = db::postgres::connectCreating(QStringLiteral("bench"),
                                                   settings(database, Route::Socket), &created);
        db::postgres::migrate(*owner, true);
    } catch (const db::Error& error) {
        die(error.text());
    }
}

// Each string goes to the server in a PQexec of its own and no transaction is opened around them,
// which VACUUM requires. A query is accepted as well, but its rows are dropped.
void BenchServer::run(const QString& database, const QStringList& statements) const
{
    const QByteArray info =
        db::postgres::connectionString(settings(database, Route::Socket)).toUtf8();
    PGconn* conn = PQconnectdb(info.constData());
    if (PQstatus(conn) != CONNECTION_OK)
        die(QString::fromUtf8(PQerrorMessage(conn)));
    for (const QString& statement : statements) {
        PGresult* result = PQexec(conn, statement.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            die(statement + QStringLiteral(": ") + QString::fromUtf8(PQerrorMessage(conn)));
        PQclear(result);
    }
    PQfinish(conn);
}

// DELETE and COPY share one transaction, so if a row fails and the process exits, the server rolls
// back and the table keeps its former rows.
void BenchServer::copyRows(const QString& database, const QString& table,
                           const std::function<bool(QVariantList&)>& next) const
{
    const db::TableDef* def = db::findTable(table);
    if (!def)
        die(QStringLiteral("no table %1").arg(table));
    // Naming the columns ties the values to the field order of the definition, whatever order the
    // table itself has them in.
    QStringList columns;
    for (const db::FieldDef& field : def->fields)
        columns << db::quoted(field.name);
    const QByteArray info =
        db::postgres::connectionString(settings(database, Route::Socket)).toUtf8();
    PGconn* conn = PQconnectdb(info.constData());
    if (PQstatus(conn) != CONNECTION_OK)
        die(QString::fromUtf8(PQerrorMessage(conn)));
    const auto exec = [&](const QString& sql, ExecStatusType expected) {
        PGresult* result = PQexec(conn, sql.toUtf8().constData());
        if (PQresultStatus(result) != expected)
            die(sql + QStringLiteral(": ") + QString::fromUtf8(PQerrorMessage(conn)));
        PQclear(result);
    };
    exec(QStringLiteral("BEGIN"), PGRES_COMMAND_OK);
    exec(QStringLiteral("DELETE FROM %1").arg(db::quoted(def->name)), PGRES_COMMAND_OK);
    exec(QStringLiteral("COPY %1 (%2) FROM STDIN")
             .arg(db::quoted(def->name), columns.join(QStringLiteral(", "))),
         PGRES_COPY_IN);
    QByteArray buffer;
    const auto send = [&] {
        if (PQputCopyData(conn, buffer.constData(), static_cast<int>(buffer.size())) != 1)
            die(QString::fromUtf8(PQerrorMessage(conn)));
        buffer.clear();
    };
    // One list serves all the rows, so `next` must replace its contents. Were it to append, the
    // values of the first row would be read again each time.
    QVariantList values;
    while (next(values)) {
        for (int f = 0; f < static_cast<int>(def->fields.size()); ++f) {
            if (f > 0)
                buffer += '\t';
            try {
                buffer += copyValue(db::convertForField(def->fields[f], values.value(f)));
            } catch (const db::Error& error) {
                die(error.text());
            }
        }
        buffer += '\n';
        // Checked after a whole row, so memory stays near 1 MiB plus one row however large the
        // table is. With rows of 300 bytes, a chunk goes out after 3496 of them, at 1,048,800
        // bytes.
        if (buffer.size() > (1 << 20))
            send();
    }
    if (!buffer.isEmpty())
        send();
    // A null message ends the COPY normally; a text here would make the server abort it.
    if (PQputCopyEnd(conn, nullptr) != 1)
        die(QString::fromUtf8(PQerrorMessage(conn)));
    // The server's verdict on the rows arrives with this result, so a row it refuses may be
    // reported no earlier than here. Reading on until null finishes the command before COMMIT is
    // sent.
    PGresult* result = PQgetResult(conn);
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
        die(QString::fromUtf8(PQerrorMessage(conn)));
    PQclear(result);
    while ((result = PQgetResult(conn)))
        PQclear(result);
    exec(QStringLiteral("COMMIT"), PGRES_COMMAND_OK);
    PQfinish(conn);
    // It runs after the commit, since VACUUM cannot clear the deleted rows while the transaction
    // that deleted them is open.
    analyze(database);
}

void BenchServer::analyze(const QString& database) const
{
    run(database, {QStringLiteral("VACUUM ANALYZE")});
}

std::vector<BenchEngine> benchEngines(QStringList& arguments)
{
    QStringList names{QStringLiteral("sqlite")};
    // The first --engines= option is taken and the search stops, so a second one stays in the
    // list. "--engines=socket,tcp" gives two names; "--engines=" gives none and ends in the
    // message below.
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i].startsWith(QLatin1String("--engines="))) {
            names = arguments[i].mid(10).split(QLatin1Char(','), Qt::SkipEmptyParts);
            arguments.removeAt(i);
            break;
        }
    }
    // The engines keep the order of the option, and a name given twice is listed twice. The
    // aliases are only named here, not written to an aliases.ini. The route given for sqlite has
    // no meaning, as its server flag is false.
    std::vector<BenchEngine> engines;
    for (const QString& name : names) {
        if (name == QLatin1String("sqlite"))
            engines.push_back({name, QStringLiteral("s"), false, BenchServer::Route::Socket});
        else if (name == QLatin1String("socket"))
            engines.push_back({name, QStringLiteral("pg"), true, BenchServer::Route::Socket});
        else if (name == QLatin1String("tcp"))
            engines.push_back({name, QStringLiteral("pgtcp"), true, BenchServer::Route::Tcp});
        else
            die(QStringLiteral("unknown engine %1 (sqlite, socket, tcp)").arg(name));
    }
    if (engines.empty())
        die(QStringLiteral("no engine named"));
    return engines;
}

// A const at namespace scope is private to its source file unless declared extern first, so this
// relies on the declaration in the header.
const QString benchDatabase = QStringLiteral("kartoteka_bench");

// The caller must hold the returned pointer for as long as it uses the alias, because its
// destruction stops the server.
std::unique_ptr<BenchServer> serveAliasFromEnvironment(const QString& configRoot)
{
    const QString name = qEnvironmentVariable("KARTOTEKA_BENCH_ENGINE", QStringLiteral("sqlite"));
    // The name is wrapped as a command-line option so that benchEngines checks it. "socket,tcp"
    // yields two engines and is refused; a variable set but empty names none and is refused too.
    QStringList option{QString(), QStringLiteral("--engines=") + name};
    const std::vector<BenchEngine> engines = benchEngines(option);
    if (engines.size() != 1)
        die(QStringLiteral("KARTOTEKA_BENCH_ENGINE names one engine: sqlite, socket or tcp"));
    if (!engines.front().server)
        return nullptr;
    auto server = std::make_unique<BenchServer>();
    server->createDatabase(benchDatabase);
    const QString failure = db::writeAliasServer(
        configRoot + QStringLiteral("/kartoteka/aliases.ini"), QStringLiteral("s"),
        server->settings(benchDatabase, engines.front().route));
    if (!failure.isEmpty())
        die(failure);
    std::fprintf(stderr, "bench server: the alias s names %s over %s\n", qPrintable(benchDatabase),
                 qPrintable(engines.front().name));
    return server;
}

bool anyServer(const std::vector<BenchEngine>& engines)
{
    return std::any_of(engines.begin(), engines.end(),
                       [](const BenchEngine& e) { return e.server; });
}
