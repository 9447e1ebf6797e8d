#include "Connection.h"

#include "db/Error.h"
#include "db/Password.h"

#include <QSqlDriver>
#include <QSqlError>
#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

namespace db::postgres
{

namespace
{

int connectionCounter = 0;

// How long connecting to the server may take before it counts as unreachable.
constexpr int connectTimeoutSeconds = 10;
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

} // namespace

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

Connection::Connection(const QString& alias, const AliasSettings& settings, const QString& database)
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

    bool open = connection_.open();
    QString password;
    for (int tries = 0; !open && tries < passwordTries; ++tries) {
        if (!serverWantsPassword(settings, database, password))
            break;
        const QString question =
            tries == 0 ? QStringLiteral("Пароль пользователя %1 для базы данных %2:")
                             .arg(userName(settings), serverName(settings))
                       : QStringLiteral("Пароль не подошёл. Пароль пользователя %1 для базы "
                                        "данных %2:")
                             .arg(userName(settings), serverName(settings));
        const std::optional<QString> answer = askPassword(question);
        if (!answer)
            break;
        password = *answer;
        connection_.setPassword(password);
        open = connection_.open();
    }
    // The password is not kept past the connection's opening.
    connection_.setPassword(QString());
    password.fill(QLatin1Char(' '));
    if (!open) {
        const QString why = connection_.lastError().databaseText().trimmed();
        connection_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw Error(QStringLiteral("Нет связи с сервером базы данных %1: %2")
                        .arg(serverAddress(settings), why));
    }
    run(QStringLiteral("SET lock_timeout = '%1'").arg(QLatin1String(lockTimeout)));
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
        if (!query.exec(sql))
            fail(query.lastError());
        return query;
    }
    if (!query.prepare(sql))
        fail(query.lastError());
    for (const QVariant& value : binds)
        query.addBindValue(value);
    if (!query.exec())
        fail(query.lastError());
    return query;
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
        throw Error(QStringLiteral("Нет связи с сервером базы данных %1: %2")
                        .arg(serverAddress(settings_), words));
    default:
        throw Error(words);
    }
}

} // namespace db::postgres
