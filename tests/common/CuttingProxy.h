#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

// A TCP relay between the program and the test server on loopback that can
// cut a connection at the moment a COMMIT goes out: the connection dies as a
// network or a server would kill it, with nothing in the program told.
class CuttingProxy {
public:
    enum class Cut {
        None,
        // The COMMIT never reaches the server; both ends are closed.
        BeforeCommit,
        // The COMMIT reaches the server and is answered; the answer never
        // reaches the program, both ends are closed.
        AfterAnswer,
        // The COMMIT never reaches the server, and the server's end stays
        // open: its session goes on holding the transaction.
        KeepServerSession,
    };

    explicit CuttingProxy(int serverPort) : m_serverPort(serverPort) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 16);
        socklen_t size = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &size);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~CuttingProxy() {
        m_stop = true;
        m_thread.join();
        for (const Pair& p : m_pairs) {
            if (p.client >= 0) ::close(p.client);
            if (p.server >= 0) ::close(p.server);
        }
        ::close(m_listen);
    }

    int port() const { return m_port; }
    // `uri` with the proxy's port in place of the server's.
    QString through(const QString& uri) const {
        QString out = uri;
        out.replace(QStringLiteral(":%1/").arg(m_serverPort), QStringLiteral(":%1/").arg(m_port));
        return out;
    }
    // The next COMMIT sent is cut so.
    void cutNextCommit(Cut how) { m_armed = int(how); }
    // New connections are closed at once (the server is unreachable).
    void refuseNew(bool refuse) { m_refuse = refuse; }
    bool cut() const { return m_cutDone; }

private:
    struct Pair {
        int client = -1, server = -1;
        bool waitingForAnswer = false;  // AfterAnswer: the COMMIT went, its answer is awaited
    };

    static bool holdsCommit(const char* data, ssize_t n) {
        static const char commit[] = "COMMIT";  // a Parse's text, or the answer's tag
        const char* end = data + n;
        for (const char* p = data; p + sizeof commit <= end; ++p)
            if (std::memcmp(p, commit, sizeof commit) == 0) return true;  // with its NUL
        return false;
    }
    int connectServer() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(m_serverPort));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    static void closeFd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    void run() {
        char buffer[65536];
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            for (const Pair& p : m_pairs) {
                fds.push_back({p.client, short(p.client >= 0 ? POLLIN : 0), 0});
                fds.push_back({p.server, short(p.server >= 0 ? POLLIN : 0), 0});
            }
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                int client = ::accept(m_listen, nullptr, nullptr);
                if (m_refuse) {
                    closeFd(client);
                } else {
                    Pair p;
                    p.client = client;
                    p.server = connectServer();
                    if (p.server < 0)
                        closeFd(p.client);
                    else
                        m_pairs.push_back(p);
                }
            }
            for (std::size_t i = 0; i < m_pairs.size() && 1 + 2 * i < fds.size(); ++i) {
                Pair& p = m_pairs[i];
                const pollfd& c = fds[1 + 2 * i];
                const pollfd& s = fds[2 + 2 * i];
                if (p.client >= 0 && (c.revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = ::read(p.client, buffer, sizeof buffer);
                    if (n <= 0) {
                        closeFd(p.client);
                        closeFd(p.server);
                        continue;
                    }
                    const int armed = m_armed;
                    if (armed != int(Cut::None) && holdsCommit(buffer, n)) {
                        m_armed = int(Cut::None);
                        if (armed == int(Cut::AfterAnswer)) {
                            p.waitingForAnswer = true;
                            forward(p.server, buffer, n);
                        } else {
                            closeFd(p.client);
                            if (armed == int(Cut::BeforeCommit)) closeFd(p.server);
                            m_cutDone = true;
                        }
                        continue;
                    }
                    forward(p.server, buffer, n);
                }
                if (p.server >= 0 && (s.revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = ::read(p.server, buffer, sizeof buffer);
                    if (n <= 0) {
                        closeFd(p.client);
                        closeFd(p.server);
                        continue;
                    }
                    if (p.waitingForAnswer) {
                        // Swallowed: once the server's COMMIT tag came, both go.
                        if (holdsCommit(buffer, n)) {
                            closeFd(p.client);
                            closeFd(p.server);
                            m_cutDone = true;
                        }
                        continue;
                    }
                    if (p.client >= 0) forward(p.client, buffer, n);
                }
            }
            std::erase_if(m_pairs, [](const Pair& p) { return p.client < 0 && p.server < 0; });
        }
    }
    static void forward(int fd, const char* data, ssize_t n) {
        while (fd >= 0 && n > 0) {
            const ssize_t w = ::write(fd, data, std::size_t(n));
            if (w <= 0) return;
            data += w;
            n -= w;
        }
    }

    int m_serverPort;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_armed{int(Cut::None)};
    std::atomic<bool> m_refuse{false};
    std::atomic<bool> m_cutDone{false};
    std::vector<Pair> m_pairs;
    std::thread m_thread;
};
