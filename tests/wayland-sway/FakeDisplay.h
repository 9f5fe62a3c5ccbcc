#pragma once
// A Wayland display that is no compositor: it takes each connection and then either
// never answers or hangs up at once. What a compositor that hangs or dies mid-read
// looks like to q_snap's screen reader, which a real sway cannot be made to do on cue.
// Connections are handled from the event loop, as the reader's wait runs it.
#include <QByteArray>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qsnap::test {

class FakeDisplay {
public:
    explicit FakeDisplay(bool hangUp) : path_(dir_.filePath(QStringLiteral("wayland-fake")).toLocal8Bit())
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(path_.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, path_.constData(), size_t(path_.size()));
        listening_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listening_ < 0 || bind(listening_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || listen(listening_, 4) != 0)
            return;
        incoming_ = std::make_unique<QSocketNotifier>(listening_, QSocketNotifier::Read);
        QObject::connect(incoming_.get(), &QSocketNotifier::activated, incoming_.get(), [this, hangUp] {
            const int client = accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            if (hangUp)
                close(client);
            else
                clients_.push_back(client);
        });
        ready_ = true;
    }
    ~FakeDisplay()
    {
        incoming_.reset();
        for (const int client : clients_)
            close(client);
        if (listening_ >= 0)
            close(listening_);
    }
    FakeDisplay(const FakeDisplay &) = delete;
    FakeDisplay &operator=(const FakeDisplay &) = delete;

    bool ready() const { return ready_; }
    // For WAYLAND_DISPLAY: an absolute path names the socket itself.
    QByteArray path() const { return path_; }
    // Connections taken and held open without an answer.
    size_t waiting() const { return clients_.size(); }

private:
    QTemporaryDir dir_;
    QByteArray path_;
    int listening_ = -1;
    bool ready_ = false;
    std::unique_ptr<QSocketNotifier> incoming_;
    std::vector<int> clients_;
};

} // namespace qsnap::test
