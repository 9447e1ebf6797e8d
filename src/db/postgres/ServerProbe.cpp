#include "ServerProbe.h"

#include "Connection.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <libpq-fe.h>
#include <vector>

namespace db::postgres
{

ServerProbe::ServerProbe(const AliasSettings& settings, int timeoutSeconds) : settings_(settings)
{
    // libpq gives no time limit to a connection made step by step: the probe keeps its own.
    timeout_.setSingleShot(true);
    timeout_.setInterval(timeoutSeconds * 1000);
    connect(&timeout_, &QTimer::timeout, this, [this] { finish(false); });
    timeout_.start();
    // Begun from the event loop, so that whoever made it hears how it ends.
    QTimer::singleShot(0, this, &ServerProbe::begin);
}

ServerProbe::~ServerProbe()
{
    if (lookup_ >= 0)
        QHostInfo::abortHostLookup(lookup_);
    // The notifier goes before the socket it watches is closed.
    delete notifier_;
    if (conn_)
        PQfinish(conn_);
}

void ServerProbe::begin()
{
    const QString& host = settings_.host;
    // A socket folder, libpq's default, an address, or several hosts (which libpq looks up
    // itself) need no lookup here.
    if (host.isEmpty() || host.startsWith(QLatin1Char('/')) || host.startsWith(QLatin1Char('@')) ||
        host.contains(QLatin1Char(','))) {
        start({});
        return;
    }
    if (!QHostAddress(host).isNull()) {
        start({host});
        return;
    }
    // libpq would look the name up on this thread, as long as the name servers take.
    lookup_ = QHostInfo::lookupHost(host, this, &ServerProbe::lookedUp);
}

void ServerProbe::lookedUp(const QHostInfo& info)
{
    lookup_ = -1;
    QStringList addresses;
    for (const QHostAddress& address : info.addresses())
        addresses << address.toString();
    if (info.error() != QHostInfo::NoError || addresses.isEmpty()) {
        finish(false);
        return;
    }
    start(addresses);
}

void ServerProbe::start(const QStringList& addresses)
{
    QByteArrayList keys;
    QByteArrayList values;
    const auto add = [&](const char* key, const QString& value) {
        if (!value.isEmpty()) {
            keys << key;
            values << value.toUtf8();
        }
    };
    if (addresses.isEmpty()) {
        add("host", settings_.host);
    } else {
        // Each address under the host's name, which TLS checks the server's certificate by.
        add("host", QStringList(addresses.size(), settings_.host).join(QLatin1Char(',')));
        add("hostaddr", addresses.join(QLatin1Char(',')));
    }
    add("port", settings_.port > 0 ? QString::number(settings_.port) : QString());
    add("dbname", settings_.database);
    add("user", userName(settings_));
    add("sslmode", settings_.sslmode);
    add("application_name", loginName());
    std::vector<const char*> keyList;
    std::vector<const char*> valueList;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        keyList.push_back(keys[i].constData());
        valueList.push_back(values[i].constData());
    }
    keyList.push_back(nullptr);
    valueList.push_back(nullptr);
    conn_ = PQconnectStartParams(keyList.data(), valueList.data(), 0);
    if (!conn_ || PQstatus(conn_) == CONNECTION_BAD) {
        finish(false);
        return;
    }
    // A connection begins by writing.
    reading_ = false;
    watch();
}

void ServerProbe::step()
{
    if (notifier_)
        notifier_->setEnabled(false);
    switch (PQconnectPoll(conn_)) {
    case PGRES_POLLING_OK:
        finish(true);
        return;
    case PGRES_POLLING_FAILED:
        // Turned down for want of a password, or for the one ~/.pgpass holds: it answered.
        finish(PQconnectionNeedsPassword(conn_) || PQconnectionUsedPassword(conn_));
        return;
    case PGRES_POLLING_READING:
        reading_ = true;
        break;
    default:
        reading_ = false;
        break;
    }
    watch();
}

void ServerProbe::watch()
{
    const int socket = PQsocket(conn_);
    if (socket < 0) {
        finish(false);
        return;
    }
    const QSocketNotifier::Type type = reading_ ? QSocketNotifier::Read : QSocketNotifier::Write;
    if (notifier_ && notifier_->socket() == socket && notifier_->type() == type) {
        notifier_->setEnabled(true);
        return;
    }
    // libpq may have moved on to another address, on a new socket.
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->deleteLater();
    }
    notifier_ = new QSocketNotifier(socket, type, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ServerProbe::step);
}

void ServerProbe::finish(bool answered)
{
    if (done_)
        return;
    done_ = true;
    timeout_.stop();
    if (lookup_ >= 0) {
        QHostInfo::abortHostLookup(lookup_);
        lookup_ = -1;
    }
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (conn_) {
        PQfinish(conn_);
        conn_ = nullptr;
    }
    emit finished(answered);
}

} // namespace db::postgres
