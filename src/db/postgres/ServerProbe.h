#pragma once

#include "db/AliasSettings.h"
#include "db/ReachProbe.h"

#include <QByteArrayList>
#include <QTimer>

class QHostInfo;
class QSocketNotifier;
struct pg_conn;

namespace db::postgres
{

// Whether the alias's server answers, asked without waiting: libpq's connection made step by
// step (PQconnectStartParams, PQconnectPoll) as its socket becomes ready, the host's name
// looked up beforehand by Qt's own lookup off the thread, and given up after the time a
// connection may take. The server answers when it lets the login in, or asks for a password
// (none is sent: the connection made then gives the one typed). Nothing is sent but the
// start of a login.
class ServerProbe final : public ReachProbe
{
    Q_OBJECT
public:
    ServerProbe(const AliasSettings& settings, int timeoutSeconds);
    ~ServerProbe() override;

private:
    void begin();
    void lookedUp(const QHostInfo& info);
    void start(const QStringList& addresses);
    void step();
    void watch();
    void finish(bool answered);

    AliasSettings settings_;
    pg_conn* conn_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    int lookup_ = -1;
    bool reading_ = false;
    bool done_ = false;
    QTimer timeout_;
};

} // namespace db::postgres
