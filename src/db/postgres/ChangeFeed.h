#pragma once

#include "Connection.h"
#include "db/Engine.h"

#include <vector>

namespace db::postgres
{

// What other connections (other workstations, the tool) committed, as the server's notices of
// the tables' triggers tell it: a row inserted, changed or removed (its identity, its key
// before and after), or, for a statement that wrote many rows, the table alone. Notices go
// out only at commit, so a write rolled back is never reported; this connection's own writes
// are left out.
class ChangeFeed
{
public:
    // Starts listening on the connection; what was committed before is not reported.
    explicit ChangeFeed(Connection& connection);

    // The changes whose notices this connection holds, in the order committed, without a
    // statement: those that came with the answers of the statements sent since the last call,
    // and what the socket holds now. A commit that ended just before the call may be told
    // only with the answer of the next statement. Throws EngineError
    // (ErrorKind::Disconnected) when the connection was lost.
    std::vector<CommittedChange> take();
    // The same, for the program while idle: a row notice that came with a statement's answer
    // is given as its table alone (any row may have changed), since that statement may have
    // read the row as the commit left it already, and a count or place learned from it would
    // be moved again by the row. Notices read from the socket while no statement runs were
    // sent after every answer read, so their rows are news to what was read.
    std::vector<CommittedChange> heard();

    // The socket the notices arrive on; -1 without a connection.
    int socket() const;

private:
    // The notices libpq holds parsed; a row as its table alone with `tablesOnly`.
    void collect(pg_conn* conn, std::vector<CommittedChange>& changes, bool tablesOnly) const;
    // The connection, its socket read without waiting; throws when it is lost.
    pg_conn* readSocket() const;

    Connection& connection_;
};

// One notice's payload: a JSON array [table] or [table, kind, identity, old key, new key]
// (kind "i", "u" or "d"); a plain table name (the layout's first step sent those). Keys are
// given as the table's key field holds them. Nothing for a payload that says nothing known.
std::optional<CommittedChange> parseNotice(const QByteArray& payload);

} // namespace db::postgres
