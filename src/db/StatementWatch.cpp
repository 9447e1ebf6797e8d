#include "StatementWatch.h"

namespace db
{

namespace
{

StatementWatch& watch()
{
    static StatementWatch current;
    return current;
}

int running = 0;
bool asking = false;

} // namespace

void setStatementWatch(StatementWatch watchOver)
{
    watch() = std::move(watchOver);
}

bool statementRunning()
{
    return running > 0;
}

bool statementsWatched()
{
    return bool(watch());
}

QString stillRunningMessage()
{
    return QStringLiteral("Запрос к базе данных ещё выполняется: дождитесь его конца или "
                          "отмените его");
}

QString cancelledMessage()
{
    return QStringLiteral("Запрос к базе данных отменён");
}

WatchedStatement::WatchedStatement() : outer_(running == 0)
{
    ++running;
    started_.start();
}

WatchedStatement::~WatchedStatement()
{
    --running;
    if (told_ && watch()) {
        try {
            watch()(-1);
        } catch (...) {
            // the window goes with the statement; nothing to report
        }
    }
}

bool WatchedStatement::poll()
{
    // Only the outermost statement is watched, and the watch is not asked again from within
    // itself (a statement run by an event it let through).
    if (!outer_ || asking || cancelled_ || !watch())
        return cancelled_;
    asking = true;
    told_ = true;
    try {
        cancelled_ = watch()(started_.elapsed());
    } catch (...) {
        cancelled_ = false;
    }
    asking = false;
    return cancelled_;
}

} // namespace db
