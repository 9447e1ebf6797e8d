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

    // The changes committed before the call (since the last one), in the order committed.
    // Exchanges one statement with the server first, so that a commit that ended before the
    // call is in. Throws EngineError (ErrorKind::Disconnected) when the connection was lost.
    std::vector<CommittedChange> take();
    // The changes whose notices have arrived, without a statement: what the connection's
    // socket holds is read without waiting.
    std::vector<CommittedChange> heard();

    // The socket the notices arrive on; -1 without a connection.
    int socket() const;

private:
    std::vector<CommittedChange> collect();

    Connection& connection_;
};

// One notice's payload: a JSON array [table] or [table, kind, identity, old key, new key]
// (kind "i", "u" or "d"); a plain table name (the layout's first step sent those). Keys are
// given as the table's key field holds them. Nothing for a payload that says nothing known.
std::optional<CommittedChange> parseNotice(const QByteArray& payload);

} // namespace db::postgres
