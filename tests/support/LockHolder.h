#pragma once

#include "TempAlias.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace db::postgres
{
class Connection;
}

// Another program holding a lock on the alias "s" for the life of the object (or until
// release()), so that the program's statement that needs it waits for it: on the file the
// write lock (every write waits); on the server whatever `serverStatements` take, run in an
// open transaction of a connection of its own.
class LockHolder
{
public:
    LockHolder(const TempAlias& alias, const QStringList& serverStatements);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    void release();
    // Whether a statement of another connection waits for a lock now, as the server says
    // (a known point, not a time). The file cannot tell: true.
    bool waitedFor();

private:
    QString fileConnection_;
    std::unique_ptr<db::postgres::Connection> server_;
    bool held_ = false;
};

// For the life of the object the program's statements run under a watch that cancels the one
// waiting for the holder's lock: on the server once the holder sees it wait, on the file at
// the first asking (a statement there is asked only while it runs or waits). It counts what
// it was told.
class CancelWhenWaiting
{
public:
    explicit CancelWhenWaiting(LockHolder& holder);
    ~CancelWhenWaiting();
    CancelWhenWaiting(const CancelWhenWaiting&) = delete;
    CancelWhenWaiting& operator=(const CancelWhenWaiting&) = delete;

    // How often the watch was asked while a statement ran; whether it was told the end.
    int asked() const { return asked_; }
    bool toldEnd() const { return toldEnd_; }

private:
    int asked_ = 0;
    bool toldEnd_ = false;
};
