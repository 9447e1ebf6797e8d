#pragma once

#include <QString>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A TCP port of this machine (127.0.0.1) in front of a server's Unix socket, as a department's
// server is reached over the network. It relays each connection to the server; cut off, it
// drops the connections it relays and takes new ones without ever answering them, as a host
// that does not answer; restored, it closes those and relays again. Runs on a thread of its
// own, so that it keeps taking connections whatever the test's thread does.
class TcpRelay
{
public:
    // `held` is told, on the relay's thread, of each connection taken unanswered (its socket,
    // open until restore() or the relay's end).
    TcpRelay(const QString& serverSocket, std::function<void(int socket)> held);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    bool listening() const { return listener_ >= 0; }
    int port() const { return port_; }
    void cutOff();
    void restore();

    // Whether the other end of a connection closed it.
    static bool closedByPeer(int socket);

private:
    enum class Mode { Relay, CutOff, Stop };
    void run();
    void wake();

    QString serverSocket_;
    std::function<void(int)> held_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::mutex lock_;
    Mode mode_ = Mode::Relay;
    std::thread thread_;
};
