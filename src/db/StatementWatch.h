#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>

namespace db
{

// Told now and then while a statement of the program runs: how long it has run, in
// milliseconds; answers true when the user asks to cancel it. Told -1 once the statement
// ended. The program shows a progress window with Cancel from two seconds on; none by default.
using StatementWatch = std::function<bool(qint64 elapsed)>;
void setStatementWatch(StatementWatch watch);

// Whether a statement is running under watch: the program's idle work (hearing other
// programs' commits) waits until it ends, since the watch lets the program's events run.
bool statementRunning();

// Whether the program watches its statements (a watch is set).
bool statementsWatched();

// The message of a statement the user cancelled.
QString cancelledMessage();
// The message of a statement asked for while another of the same connection runs under watch
// (by an event the watch let through): a connection runs one statement at a time.
QString stillRunningMessage();

// For the engines: the watch over one statement, from its start to its end.
class WatchedStatement
{
public:
    WatchedStatement();
    ~WatchedStatement();
    WatchedStatement(const WatchedStatement&) = delete;
    WatchedStatement& operator=(const WatchedStatement&) = delete;

    // Asks the watch while the statement runs; true once the user asked to cancel it.
    bool poll();
    bool cancelled() const { return cancelled_; }

private:
    QElapsedTimer started_;
    bool outer_ = false; // not a statement run while another's watch let events run
    bool told_ = false;
    bool cancelled_ = false;
};

} // namespace db
