#pragma once

#include "Connection.h"

#include <QStringList>

namespace db::postgres
{

// The tables that other connections (other workstations, the tool) committed writes to, as
// the server's notices of the tables' triggers name them. Notices go out only at commit, so a
// write rolled back is never reported; this connection's own writes are left out.
class ChangeFeed
{
public:
    // Starts listening on the connection; what was committed before is not reported.
    explicit ChangeFeed(Connection& connection);

    // The tables written and committed before the call (since the last one), each once, in
    // the order first noticed. Throws db::Error when the connection was lost.
    QStringList take();

private:
    Connection& connection_;
};

} // namespace db::postgres
