#include "Connection.h"

#include "db/Engine.h"
#include "db/Error.h"
#include "db/Password.h"
#include "db/StatementWatch.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <libpq-fe.h>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace db::postgres
{

namespace
{

int connectionCounter = 0;

// How long a statement waits for a lock another workstation holds.
constexpr const char* lockTimeout = "5s";
// Tries at a password the server refused, before giving up.
constexpr int passwordTries = 3;

// A value in libpq's key=value connection string: single-quoted, \ and ' escaped.
QString connectValue(const QString& value)
{
    QString out = value;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString databaseOf(const AliasSettings& settings, const QString& database)
{
    return database.isEmpty() ? settings.database : database;
}

// Whether the server turned a connection down for want of a password that libpq did not have
// (none in ~/.pgpass). Asked of libpq itself: its messages come in the user's language.
bool serverWantsPassword(const AliasSettings& settings, const QString& database,
                         const QString& password)
{
    const QByteArray host = settings.host.toUtf8();
    const QByteArray port = settings.port > 0 ? QByteArray::number(settings.port) : QByteArray();
    const QByteArray dbname = databaseOf(settings, database).toUtf8();
    const QByteArray user = userName(settings).toUtf8();
    const QByteArray sslmode = settings.sslmode.toUtf8();
    const QByteArray secret = password.toUtf8();
    const QByteArray timeout = QByteArray::number(connectTimeoutSeconds);
    std::vector<const char*> keys;
    std::vector<const char*> values;
    const auto add = [&](const char* key, const QByteArray& value) {
        if (!value.isEmpty()) {
            keys.push_back(key);
            values.push_back(value.constData());
        }
    };
    add("host", host);
    add("port", port);
    add("dbname", dbname);
    add("user", user);
    add("sslmode", sslmode);
    add("password", secret);
    add("connect_timeout", timeout);
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* probe = PQconnectdbParams(keys.data(), values.data(), 0);
    const bool wants = probe && PQstatus(probe) == CONNECTION_BAD &&
                       (PQconnectionNeedsPassword(probe) ||
                        (!password.isEmpty() && PQconnectionUsedPassword(probe)));
    PQfinish(probe);
    return wants;
}

// The request count: libpq traces each connection's messages, one line a message, into a
// stream whose writes are read here. A request the program sends is a simple query (Query)
// or ends with Sync (the extended protocol's parse, bind and execute). Qt's driver prepares
// a statement with PREPARE and runs it with EXECUTE, each a simple query of its own, and
// forgets it with DEALLOCATE when its query object goes.
std::atomic<bool> counting{false};
std::atomic<qint64> roundTrips{0};
std::atomic<qint64> prepares{0};
std::atomic<qint64> deallocates{0};

class TraceCounter
{
public:
    static FILE* stream()
    {
        static FILE* const file = [] {
            cookie_io_functions_t functions{};
            functions.write = &TraceCounter::write;
            return fopencookie(nullptr, "w", functions);
        }();
        return file;
    }

    static void flush()
    {
        if (FILE* file = stream())
            std::fflush(file);
    }

private:
    // The trace's lines: "F" (sent) or "B" (received), the message's length, its name, then
    // what it holds. A query's text is written as it is, line breaks and all, as ' "text"':
    // it is passed over by its length, which the line gives, never read as lines of its own.
    static ssize_t write(void*, const char* data, size_t size)
    {
        static std::mutex lock;
        const std::lock_guard<std::mutex> guard(lock);
        static std::string head; // the line's start, up to its fourth field
        static bool restOfLine = false;
        static size_t textLeft = 0;
        static std::string textStart;
        for (size_t i = 0; i < size; ++i) {
            const char c = data[i];
            if (textLeft > 0) {
                if (textStart.size() < 16)
                    textStart.push_back(c);
                if (--textLeft == 0) {
                    counted(textStart);
                    restOfLine = true;
                }
                continue;
            }
            if (c == '\n') {
                if (!restOfLine && head.rfind("F\t", 0) == 0) {
                    const std::string name = head.substr(head.find('\t', 2) + 1);
                    if (name == "Sync")
                        ++roundTrips;
                    else if (name.rfind("Parse\t", 0) == 0)
                        ++prepares;
                }
                head.clear();
                restOfLine = false;
                continue;
            }
            if (restOfLine)
                continue;
            if (head.size() < 64)
                head.push_back(c);
            // A received message, or no message's line: nothing in it is counted.
            if (head.size() == 2 && head != "F\t") {
                restOfLine = true;
                continue;
            }
            const std::string query = "\tQuery\t";
            if (c == '\t' && head.size() > query.size() &&
                head.compare(head.size() - query.size(), query.size(), query) == 0 &&
                std::count(head.begin(), head.end(), '\t') == 3) {
                const long length = std::strtol(head.c_str() + 2, nullptr, 10);
                // ' "', the text (the length less its own four bytes and the text's end),
                // then '"'.
                textLeft = length >= 5 ? static_cast<size_t>(length - 2) : 0;
                textStart.clear();
                if (textLeft == 0) {
                    counted(textStart);
                    restOfLine = true;
                }
            }
        }
        return static_cast<ssize_t>(size);
    }

    // A simple query sent, its text starting with `text`.
    static void counted(const std::string& text)
    {
        ++roundTrips;
        if (text.rfind(" \"PREPARE ", 0) == 0)
            ++prepares;
        else if (text.rfind(" \"DEALLOCATE ", 0) == 0)
            ++deallocates;
    }
};

} // namespace

// The thread on which a connection's statements run while the window thread waits for them
// under the statement watch. It starts with the first of them and ends with the connection.
// A statement of the program mostly takes less than a millisecond: both threads look for the
// other's part for a while before they sleep, since being woken costs more than that on a
// busy machine; the thread looks for the next statement a little after each one, as the
// program's statements come in runs.
class StatementThread
{
public:
    ~StatementThread()
    {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }

    // Runs `step` on the thread; meanwhile `waiting` is called every 50 milliseconds.
    bool run(const std::function<bool()>& step, const std::function<void()>& waiting)
    {
        if (!thread_.joinable())
            thread_ = std::thread([this] { serve(); });
        step_ = &step;
        done_.store(false, std::memory_order_relaxed);
        posted_.store(true, std::memory_order_release);
        {
            const std::lock_guard<std::mutex> guard(lock_);
        }
        wake_.notify_one();
        if (lookFor(done_))
            return answer_;
        std::unique_lock<std::mutex> guard(lock_);
        while (!ended_.wait_for(guard, std::chrono::milliseconds(50),
                                [this] { return done_.load(std::memory_order_acquire); })) {
            guard.unlock();
            waiting();
            guard.lock();
        }
        return answer_;
    }

private:
    static constexpr auto lookingTime = std::chrono::microseconds(500);

    // Whether `flag` is set within the looking time.
    static bool lookFor(const std::atomic<bool>& flag)
    {
        const auto until = std::chrono::steady_clock::now() + lookingTime;
        do {
            for (int i = 0; i < 64; ++i) {
                if (flag.load(std::memory_order_acquire))
                    return true;
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
        } while (std::chrono::steady_clock::now() < until);
        return flag.load(std::memory_order_acquire);
    }

    void serve()
    {
        for (;;) {
            if (!lookFor(posted_)) {
                std::unique_lock<std::mutex> guard(lock_);
                wake_.wait(guard,
                           [this] { return stop_ || posted_.load(std::memory_order_acquire); });
                if (!posted_.load(std::memory_order_acquire))
                    return;
            }
            posted_.store(false, std::memory_order_relaxed);
            bool answer = false;
            try {
                answer = (*step_)();
            } catch (...) {
                // the driver's steps answer with their outcome; nothing else is thrown
            }
            answer_ = answer;
            done_.store(true, std::memory_order_release);
            {
                const std::lock_guard<std::mutex> guard(lock_);
            }
            ended_.notify_one();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    const std::function<bool()>* step_ = nullptr;
    bool answer_ = false;
    std::atomic<bool> posted_{false};
    std::atomic<bool> done_{false};
    bool stop_ = false;
    std::thread thread_;
};

bool namesServer(const AliasSettings& settings)
{
    return settings.driver.compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0;
}

QString serverAddress(const AliasSettings& settings)
{
    const QString host = settings.host.isEmpty() ? QStringLiteral("localhost") : settings.host;
    return settings.port > 0 ? QStringLiteral("%1:%2").arg(host).arg(settings.port) : host;
}

QString serverName(const AliasSettings& settings)
{
    return QStringLiteral("«%1» (сервер %2)").arg(settings.database, serverAddress(settings));
}

QString loginName()
{
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

QString userName(const AliasSettings& settings)
{
    return settings.user.isEmpty() ? loginName() : settings.user;
}

QString connectionString(const AliasSettings& settings)
{
    QStringList parts;
    const auto add = [&parts](const char* key, const QString& value) {
        if (!value.isEmpty())
            parts << QLatin1String(key) + QLatin1Char('=') + connectValue(value);
    };
    add("host", settings.host);
    add("port", settings.port > 0 ? QString::number(settings.port) : QString());
    add("dbname", settings.database);
    add("user", userName(settings));
    add("sslmode", settings.sslmode);
    add("application_name", loginName());
    add("connect_timeout", QString::number(connectTimeoutSeconds));
    return parts.join(QLatin1Char(' '));
}

Connection::Connection(const QString& alias, const AliasSettings& settings, const QString& database,
                       TypedPassword* typed)
    : alias_(alias), settings_(settings),
      name_(QStringLiteral("kartoteka-server-%1-%2").arg(alias).arg(++connectionCounter))
{
    if (databaseOf(settings, database).isEmpty())
        throw Error(QStringLiteral("В настройках псевдонима «%1» не указана база данных на "
                                   "сервере (ключ database)")
                        .arg(alias));
    connection_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
    if (!connection_.isValid()) {
        connection_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw Error(QStringLiteral("Нет связи с сервером базы данных %1: не установлен драйвер "
                                   "Qt для PostgreSQL (пакет libqt6sql6-psql)")
                        .arg(serverAddress(settings)));
    }
    connection_.setHostName(settings.host);
    if (settings.port > 0)
        connection_.setPort(settings.port);
    connection_.setDatabaseName(databaseOf(settings, database));
    connection_.setUserName(userName(settings));
    QStringList options{
        QStringLiteral("application_name=") + connectValue(loginName()),
        QStringLiteral("connect_timeout=%1").arg(connectTimeoutSeconds),
    };
    if (!settings.sslmode.isEmpty())
        options << QStringLiteral("sslmode=") + connectValue(settings.sslmode);
    connection_.setConnectOptions(options.join(QLatin1Char(';')));

    QString password = typed ? typed->text : QString();
    connection_.setPassword(password);
    bool open = connection_.open();
    for (int tries = 0; !open && tries < passwordTries; ++tries) {
        if (!serverWantsPassword(settings, database, password))
            break;
        if (typed && !password.isEmpty() && password == typed->text) {
            // Refused: the administrator changed it meanwhile. It is not sent again.
            typed->text.fill(QLatin1Char(' '));
            typed->text.clear();
        }
        if (typed && typed->declined)
            break;
        const QString question =
            password.isEmpty()
                ? QStringLiteral("Пароль пользователя %1 для базы данных %2:")
                      .arg(userName(settings), serverName(settings))
                : QStringLiteral("Пароль не подошёл. Пароль пользователя %1 для базы "
                                 "данных %2:")
                      .arg(userName(settings), serverName(settings));
        const std::optional<QString> answer = askPassword(question);
        if (!answer) {
            if (typed)
                typed->declined = true;
            break;
        }
        password = *answer;
        connection_.setPassword(password);
        open = connection_.open();
    }
    // The driver does not keep the password past the connection's opening; the caller keeps
    // the one typed, for connecting again.
    connection_.setPassword(QString());
    if (typed && open)
        typed->text = password;
    password.fill(QLatin1Char(' '));
    if (!open) {
        const QString why = connection_.lastError().databaseText().trimmed();
        connection_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw Error(QStringLiteral("Нет связи с сервером базы данных %1: %2")
                        .arg(serverAddress(settings), why));
    }
    if (PGconn* conn = native())
        cancel_ = PQgetCancel(conn);
    if (counting) {
        if (PGconn* conn = native(); conn && TraceCounter::stream()) {
            PQtrace(conn, TraceCounter::stream());
            PQsetTraceFlags(conn, PQTRACE_SUPPRESS_TIMESTAMPS);
        }
    }
    run(QStringLiteral("SET lock_timeout = '%1'").arg(QLatin1String(lockTimeout)));
}

void Connection::countRequests()
{
    counting = true;
}

Connection::Requests Connection::requestsSent()
{
    TraceCounter::flush();
    return Requests{roundTrips.load(), prepares.load(), deallocates.load()};
}

pg_conn* Connection::native() const
{
    if (!connection_.isValid() || !connection_.driver())
        return nullptr;
    // The driver names the type as declared or as the compiler spells it.
    const QVariant handle = connection_.driver()->handle();
    const bool isConnection = handle.isValid() && (qstrcmp(handle.typeName(), "PGconn*") == 0 ||
                                                   qstrcmp(handle.typeName(), "pg_conn*") == 0);
    return isConnection ? *static_cast<PGconn* const*>(handle.constData()) : nullptr;
}

Connection::~Connection()
{
    thread_.reset();
    if (cancel_)
        PQfreeCancel(cancel_);
    if (PGconn* conn = counting ? native() : nullptr)
        PQuntrace(conn);
    if (connection_.isValid())
        connection_.close();
    connection_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

QSqlQuery Connection::run(const QString& sql, const QVariantList& binds)
{
    QSqlQuery query(connection_);
    query.setForwardOnly(true);
    if (binds.isEmpty()) {
        if (!exec(query, sql))
            fail(query.lastError());
        return query;
    }
    if (!prepare(query, sql))
        fail(query.lastError());
    for (const QVariant& value : binds)
        query.addBindValue(value);
    if (!exec(query))
        fail(query.lastError());
    return query;
}

namespace
{

// A connection's statement running under watch, from its start to its end.
class Running
{
public:
    explicit Running(bool& busy) : busy_(busy) { busy_ = true; }
    ~Running() { busy_ = false; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    bool& busy_;
};

} // namespace

void Connection::requireIdle() const
{
    if (busy_)
        throw EngineError(ErrorKind::Busy, stillRunningMessage());
}

bool Connection::watched(QSqlQuery& query, const std::function<bool()>& step)
{
    requireIdle();
    // The tool, and a connection used off the window thread, have no windows to keep alive.
    const QCoreApplication* application = QCoreApplication::instance();
    if (!statementsWatched() || !application || QThread::currentThread() != application->thread())
        return step();
    if (!thread_)
        thread_ = std::make_unique<StatementThread>();
    bool cancelAsked = false;
    bool done = false;
    {
        const Running running(busy_);
        WatchedStatement watch;
        done = thread_->run(step, [&] {
            if (cancelAsked || !watch.poll())
                return;
            cancelAsked = true;
            if (cancel_) {
                char why[256];
                PQcancel(cancel_, why, sizeof why);
            }
        });
    }
    if (!done && cancelAsked && query.lastError().nativeErrorCode() == QLatin1String("57014"))
        throw EngineError(ErrorKind::Cancelled, cancelledMessage());
    return done;
}

bool Connection::prepare(QSqlQuery& query, const QString& sql)
{
    return watched(query, [&] { return query.prepare(sql); });
}

bool Connection::exec(QSqlQuery& query)
{
    return watched(query, [&] { return query.exec(); });
}

bool Connection::exec(QSqlQuery& query, const QString& sql)
{
    return watched(query, [&] { return query.exec(sql); });
}

void Connection::settle()
{
    PGconn* conn = native();
    if (!conn)
        return;
    while (PQtransactionStatus(conn) == PQTRANS_ACTIVE && !PQisBusy(conn)) {
        PGresult* rest = PQgetResult(conn);
        if (!rest)
            break;
        PQclear(rest);
    }
}

namespace
{

// The program's statements mark their values with '?', as the driver takes them; libpq
// numbers them. No '?' stands inside a quoted text of the program's statements, but one
// would be kept there.
QByteArray numberedPlaceholders(const QString& sql)
{
    QString out;
    bool quoted = false;
    int n = 0;
    for (const QChar c : sql) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (c == QLatin1Char('?') && !quoted)
            out += QLatin1Char('$') + QString::number(++n);
        else
            out += c;
    }
    return out.toUtf8();
}

} // namespace

qint64 Connection::runWatched(const QString& sql, const QVariantList& binds, const QString& table)
{
    PGconn* conn = native();
    if (!conn)
        return run(sql, binds).numRowsAffected();
    requireIdle();
    settle();
    std::vector<QByteArray> texts;
    std::vector<const char*> values;
    std::vector<unsigned> types;
    texts.reserve(binds.size());
    for (const QVariant& value : binds) {
        if (value.isNull()) {
            texts.emplace_back();
            values.push_back(nullptr);
            types.push_back(0);
            continue;
        }
        texts.push_back(value.toString().toUtf8());
        values.push_back(texts.back().constData());
        // Whole numbers as such (int4, int8), texts as the column they meet says.
        const int type = value.typeId();
        types.push_back(type == QMetaType::Int ? 23u : type == QMetaType::LongLong ? 20u : 0u);
    }
    const QByteArray statement = numberedPlaceholders(sql);
    const auto failure = [&](const QString& state, const QString& words) {
        fail(QSqlError(words, words, QSqlError::StatementError, state), table);
    };
    if (!PQsendQueryParams(conn, statement.constData(), int(values.size()),
                           reinterpret_cast<const Oid*>(types.data()), values.data(), nullptr,
                           nullptr, 0))
        failure(QString(), QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    bool cancelAsked = false;
    {
        const Running running(busy_);
        WatchedStatement watch;
        for (;;) {
            if (!PQconsumeInput(conn))
                break; // the connection is gone: its result says so
            if (!PQisBusy(conn))
                break;
            if (!cancelAsked && watch.poll()) {
                if (cancel_) {
                    char why[256];
                    PQcancel(cancel_, why, sizeof why);
                }
                cancelAsked = true;
            }
            pollfd socket{PQsocket(conn), POLLIN, 0};
            ::poll(&socket, 1, 50);
        }
    }
    QString state;
    QString words;
    bool failed = false;
    qint64 written = 0;
    while (PGresult* result = PQgetResult(conn)) {
        if (PQresultStatus(result) == PGRES_FATAL_ERROR && !failed) {
            failed = true;
            state = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
            words = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
        } else if (PQresultStatus(result) == PGRES_COMMAND_OK) {
            written = QByteArray(PQcmdTuples(result)).toLongLong();
        }
        PQclear(result);
    }
    if (PQstatus(conn) == CONNECTION_BAD && !failed) {
        failed = true;
        words = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    }
    if (!failed)
        return written;
    if (cancelAsked && state == QLatin1String("57014"))
        throw EngineError(ErrorKind::Cancelled, cancelledMessage());
    fail(QSqlError(words, words, QSqlError::StatementError, state), table);
}

QVariant Connection::value(const QString& sql, const QVariantList& binds)
{
    QSqlQuery query = run(sql, binds);
    return query.next() ? query.value(0) : QVariant();
}

void Connection::begin()
{
    run(QStringLiteral("BEGIN"));
}

void Connection::commit()
{
    run(QStringLiteral("COMMIT"));
}

void Connection::rollback()
{
    if (busy_)
        return;
    QSqlQuery query(connection_);
    query.exec(QStringLiteral("ROLLBACK"));
}

Failure classify(const QString& sqlState)
{
    if (sqlState == QLatin1String("23505"))
        return Failure::DuplicateKey;
    if (sqlState == QLatin1String("55P03") || sqlState == QLatin1String("40P01") ||
        sqlState == QLatin1String("40001"))
        return Failure::Busy;
    if (sqlState == QLatin1String("22001") || sqlState == QLatin1String("22003"))
        return Failure::BadValue;
    if (sqlState == QLatin1String("42501") || sqlState == QLatin1String("25006"))
        return Failure::NotPermitted;
    if (sqlState == QLatin1String("57P01") || sqlState.startsWith(QLatin1String("08")))
        return Failure::Disconnected;
    return Failure::Other;
}

void Connection::fail(const QSqlError& error, const QString& table) const
{
    const QString words = error.databaseText().trimmed().isEmpty() ? error.text().trimmed()
                                                                   : error.databaseText().trimmed();
    // A connection the server dropped, or the network lost, has no SQLSTATE of its own.
    bool lost = false;
    if (error.nativeErrorCode().isEmpty()) {
        PGconn* conn = native();
        lost = !conn || PQstatus(conn) == CONNECTION_BAD;
    }
    switch (lost ? Failure::Disconnected : classify(error.nativeErrorCode())) {
    case Failure::Busy:
        throw Error(
            QStringLiteral("The database '%1' is locked by another program; try again later")
                .arg(alias_));
    case Failure::NotPermitted:
        throw Error(QStringLiteral("Нет права на изменение таблицы %1")
                        .arg(table.isEmpty() ? settings_.database : table));
    case Failure::Disconnected:
        throw EngineError(ErrorKind::Disconnected,
                          QStringLiteral("Нет связи с сервером базы данных %1: %2")
                              .arg(serverAddress(settings_), words));
    default:
        throw Error(words);
    }
}

} // namespace db::postgres
