#include "ChangeFeed.h"

#include "Layout.h"
#include "db/Schema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <algorithm>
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
    // A notice of another program's commit comes with the answer of this connection's next
    // statement at the latest; asking the server for it before every read would cost each
    // read a second round trip. What is held now is all there is to take without one.
    std::vector<CommittedChange> changes;
    collect(readSocket(), changes, false);
    return changes;
}

std::vector<CommittedChange> ChangeFeed::heard()
{
    PGconn* conn = connection_.native();
    std::vector<CommittedChange> changes;
    if (conn)
        collect(conn, changes, true);
    // Only while no statement is under way is what the socket holds sent after every answer
    // read; otherwise it too may have come with a statement's answer.
    const bool between = conn && PQtransactionStatus(conn) == PQTRANS_IDLE;
    collect(readSocket(), changes, !between);
    // A table read again is read as every commit heard here left it: the rows told of it
    // besides are in what is read, and would be counted twice.
    QStringList again;
    for (const CommittedChange& change : changes) {
        if (!change.row && !again.contains(change.table))
            again << change.table;
    }
    std::vector<CommittedChange> told;
    for (CommittedChange& change : changes) {
        if (!again.contains(change.table))
            told.push_back(std::move(change));
        else if (std::none_of(told.begin(), told.end(),
                              [&](const CommittedChange& t) { return t.table == change.table; }))
            told.push_back({change.table, std::nullopt});
    }
    return told;
}

PGconn* ChangeFeed::readSocket() const
{
    PGconn* conn = connection_.native();
    if (!conn || PQconsumeInput(conn) == 0 || PQstatus(conn) == CONNECTION_BAD)
        throw EngineError(ErrorKind::Disconnected,
                          QStringLiteral("Нет связи с сервером базы данных %1: %2")
                              .arg(serverAddress(connection_.settings()),
                                   conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed()
                                        : QStringLiteral("соединение закрыто")));
    return conn;
}

void ChangeFeed::collect(PGconn* conn, std::vector<CommittedChange>& changes, bool tablesOnly) const
{
    const int own = PQbackendPID(conn);
    const QByteArray channel = writtenChannel().toUtf8();
    while (PGnotify* notice = PQnotifies(conn)) {
        if (notice->be_pid != own && channel == notice->relname) {
            if (auto change = parseNotice(QByteArray(notice->extra))) {
                if (tablesOnly)
                    change->row.reset();
                changes.push_back(std::move(*change));
            }
        }
        PQfreemem(notice);
    }
}

} // namespace db::postgres
