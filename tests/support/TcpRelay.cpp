/*
 * Accepts clients on a loopback TCP port and passes bytes both ways between each one and a Unix
 * socket of the server. One thread runs the poll loop and owns the connected sockets; the other
 * methods change mode_ under the lock and then write to the wake pipe, so that the loop reads the
 * new mode. While cut off, it closes the relayed pairs and accepts new clients without answering
 * them; a restore or stop closes those too.
 */
#include "TcpRelay.h"

#include <QFile>
#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

// Writes all of it; false when the other end is gone.
bool sendAll(int socket, const char* data, ssize_t size)
{
    while (size > 0) {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a broken
        // connection into an error return instead of a SIGPIPE that would kill the process.
        const ssize_t sent = ::send(socket, data, size_t(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

} // namespace

TcpRelay::TcpRelay(const QString& serverSocket, std::function<void(int socket)> held)
    : serverSocket_(serverSocket), held_(std::move(held))
{
    if (::pipe2(wake_, O_CLOEXEC) != 0)
        return;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the kernel pick a free port, which getsockname() reads back into
    // address.
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            ::close(listener);
        return;
    }
    listener_ = listener;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

TcpRelay::~TcpRelay()
{
    {
        const std::lock_guard<std::mutex> guard(lock_);
        mode_ = Mode::Stop;
    }
    wake();
    // The thread polls the listener and the pipe, so they are closed only after it has ended.
    if (thread_.joinable())
        thread_.join();
    for (int fd : {listener_, wake_[0], wake_[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void TcpRelay::cutOff()
{
    {
        const std::lock_guard<std::mutex> guard(lock_);
        mode_ = Mode::CutOff;
    }
    wake();
}

void TcpRelay::restore()
{
    {
        const std::lock_guard<std::mutex> guard(lock_);
        mode_ = Mode::Relay;
    }
    wake();
}

void TcpRelay::wake()
{
    const char byte = 0;
    if (wake_[1] >= 0 && ::write(wake_[1], &byte, 1) != 1)
        qWarning("TcpRelay: cannot wake the relay");
}

bool TcpRelay::closedByPeer(int socket)
{
    // POLLRDHUP shows the peer's shutdown without reading, so unread bytes stay in the socket; the
    // zero timeout makes this return at once.
    pollfd state{socket, POLLRDHUP, 0};
    return ::poll(&state, 1, 0) == 1 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

void TcpRelay::run()
{
    struct Pair {
        int client;
        int server;
    };
    std::vector<Pair> pairs;
    std::vector<int> held;
    const auto closePairs = [&] {
        for (const Pair& pair : pairs) {
            ::close(pair.client);
            ::close(pair.server);
        }
        pairs.clear();
    };
    const auto closeHeld = [&] {
        for (int socket : held)
            ::close(socket);
        held.clear();
    };
    const QByteArray path = QFile::encodeName(serverSocket_);
    for (;;) {
        Mode mode;
        {
            const std::lock_guard<std::mutex> guard(lock_);
            mode = mode_;
        }
        if (mode == Mode::Stop)
            break;
        if (mode == Mode::CutOff)
            closePairs();
        else
            closeHeld();
        // Slots 0 and 1 are the pipe and the listener, followed by two per pair: pair 1 has its
        // client at 4 and its server at 5.
        std::vector<pollfd> watched{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Pair& pair : pairs) {
            watched.push_back({pair.client, POLLIN, 0});
            watched.push_back({pair.server, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        if (watched[0].revents) {
            // One read can take several wake-ups together; any bytes left over just cause another
            // pass.
            char bytes[16];
            if (::read(wake_[0], bytes, sizeof bytes) < 0)
                qWarning("TcpRelay: cannot read its wake-up");
            continue; // the mode may have changed
        }
        std::vector<Pair> kept;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const Pair& pair = pairs[i];
            bool open = true;
            for (int side = 0; side < 2 && open; ++side) {
                if (!watched[2 + 2 * i + side].revents)
                    continue;
                const int from = side == 0 ? pair.client : pair.server;
                const int to = side == 0 ? pair.server : pair.client;
                char buffer[65536];
                const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
                // recv() gives 0 on an orderly close and -1 on an error; either one ends both
                // directions of the pair.
                open = got > 0 && sendAll(to, buffer, got);
            }
            if (open) {
                kept.push_back(pair);
            } else {
                ::close(pair.client);
                ::close(pair.server);
            }
        }
        pairs = std::move(kept);
        // New pairs join only after the loop above, because watched has no slots for them yet.
        if (watched[1].revents & POLLIN) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            if (mode == Mode::CutOff) {
                held.push_back(client);
                // Runs on the relay's thread, so the loop stands still until it returns. The relay
                // still owns the socket and closes it later.
                held_(client);
                continue;
            }
            const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The structure is zeroed and its last byte is never written, so the path stays
            // terminated.
            std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
            if (server < 0 ||
                ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                if (server >= 0)
                    ::close(server);
                ::close(client);
                continue;
            }
            pairs.push_back({client, server});
        }
    }
    closePairs();
    closeHeld();
}
