#include "ChangeFeed.h"

#include "Layout.h"
#include "db/Schema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <libpq-fe.h>

namespace db::postgres
{

namespace
{

// A key as the notice gives it (a JSON number, string or null), as a row read from the table
// holds it; none when it is not of the field's kind.
std::optional<QVariant> keyOf(const QJsonValue& value, const FieldDef* field)
{
    if (value.isNull())
        return QVariant();
    if (!field)
        return std::nullopt;
    if (field->kind == FieldKind::Text && value.isString())
        return QVariant(value.toString());
    if (field->kind != FieldKind::Text && value.isDouble())
        return QVariant(qint32(value.toInteger()));
    return std::nullopt;
}

} // namespace

std::optional<CommittedChange> parseNotice(const QByteArray& payload)
{
    if (!payload.startsWith('[')) {
        const TableDef* table = findTable(QString::fromUtf8(payload));
        if (!table)
            return std::nullopt;
        return CommittedChange{QString::fromUtf8(table->name), std::nullopt};
    }
    const QJsonArray notice = QJsonDocument::fromJson(payload).array();
    const TableDef* table = findTable(notice.at(0).toString());
    if (!table)
        return std::nullopt;
    CommittedChange change{QString::fromUtf8(table->name), std::nullopt};
    if (notice.size() < 5)
        return change;
    const QString kind = notice.at(1).toString();
    RowChange row;
    if (kind == QLatin1String("i"))
        row.kind = RowChange::Kind::Inserted;
    else if (kind == QLatin1String("u"))
        row.kind = RowChange::Kind::Changed;
    else if (kind == QLatin1String("d"))
        row.kind = RowChange::Kind::Removed;
    else
        return change; // a kind this program does not know: any row may have changed
    row.rowid = notice.at(2).toInteger();
    if (row.rowid <= 0)
        return change;
    const FieldDef* key = table->keyField >= 0 ? &table->fields[table->keyField] : nullptr;
    const std::optional<QVariant> oldKey = keyOf(notice.at(3), key);
    const std::optional<QVariant> newKey = keyOf(notice.at(4), key);
    if (!oldKey || !newKey)
        return change; // a key this program cannot place: any row may have changed
    if (row.kind != RowChange::Kind::Inserted)
        row.oldKey = *oldKey;
    if (row.kind != RowChange::Kind::Removed)
        row.newKey = *newKey;
    change.row = row;
    return change;
}

ChangeFeed::ChangeFeed(Connection& connection) : connection_(connection)
{
    connection_.run(QStringLiteral("LISTEN ") + writtenChannel());
}

int ChangeFeed::socket() const
{
    PGconn* conn = connection_.native();
    return conn ? PQsocket(conn) : -1;
}

std::vector<CommittedChange> ChangeFeed::take()
{
    // A notice of a commit that ended before this statement is sent ahead of its answer, so
    // what another program committed is seen at once, as on the embedded file.
    connection_.run(QStringLiteral("SELECT 1"));
    return collect();
}

std::vector<CommittedChange> ChangeFeed::heard()
{
    return collect();
}

std::vector<CommittedChange> ChangeFeed::collect()
{
    PGconn* conn = connection_.native();
    if (!conn || PQconsumeInput(conn) == 0 || PQstatus(conn) == CONNECTION_BAD)
        throw EngineError(ErrorKind::Disconnected,
                          QStringLiteral("Нет связи с сервером базы данных %1: %2")
                              .arg(serverAddress(connection_.settings()),
                                   conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed()
                                        : QStringLiteral("соединение закрыто")));
    const int own = PQbackendPID(conn);
    const QByteArray channel = writtenChannel().toUtf8();
    std::vector<CommittedChange> changes;
    while (PGnotify* notice = PQnotifies(conn)) {
        if (notice->be_pid != own && channel == notice->relname) {
            if (auto change = parseNotice(QByteArray(notice->extra)))
                changes.push_back(std::move(*change));
        }
        PQfreemem(notice);
    }
    return changes;
}

} // namespace db::postgres
