#include "ChangeFeed.h"

#include "Layout.h"
#include "db/Error.h"

#include <QSqlDriver>
#include <libpq-fe.h>

namespace db::postgres
{

ChangeFeed::ChangeFeed(Connection& connection) : connection_(connection)
{
    connection_.run(QStringLiteral("LISTEN ") + writtenChannel());
}

QStringList ChangeFeed::take()
{
    // One exchange with the server first: a notice of a commit that ended before it is sent
    // ahead of its answer, so what another program committed is seen at once, as on the
    // embedded file.
    connection_.run(QStringLiteral("SELECT 1"));
    PGconn* conn = connection_.native();
    if (!conn || PQconsumeInput(conn) == 0)
        throw Error(QStringLiteral("Нет связи с сервером базы данных %1: %2")
                        .arg(serverAddress(connection_.settings()),
                             conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed()
                                  : QStringLiteral("соединение закрыто")));
    const int own = PQbackendPID(conn);
    const QByteArray channel = writtenChannel().toUtf8();
    QStringList tables;
    while (PGnotify* notice = PQnotifies(conn)) {
        const QString table = QString::fromUtf8(notice->extra);
        if (notice->be_pid != own && channel == notice->relname && !tables.contains(table))
            tables << table;
        PQfreemem(notice);
    }
    return tables;
}

} // namespace db::postgres
