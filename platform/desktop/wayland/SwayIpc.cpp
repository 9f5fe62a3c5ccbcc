/*
 * Sends one message to sway over a Unix socket and returns the parsed JSON answer. request() opens
 * a new Socket for the call, writes header and payload, then reads the fixed-size reply header,
 * whose length field says how many bytes of JSON follow. Both reads share one deadline, and the
 * calling thread blocks meanwhile. A missing socket path, a socket error, a timeout or unparsable
 * JSON ends in fail(), which throws.
 */
#include "desktop/wayland/SwayIpc.h"

#include "desktop/CaptureError.h"
#include "system/UniqueFd.h"

#include <QDeadlineTimer>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qsnap::sway {

namespace {

// The i3 IPC framing: the magic, then the payload's length and the message type,
// both in the host's byte order.
constexpr char Magic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr size_t HeaderSize = sizeof(Magic) + 2 * sizeof(uint32_t);
// The whole answer's bound: the user-interface thread waits for it.
constexpr int TimeoutMs = 5000;

[[noreturn]] void fail(const QString &why)
{
    throw ECaptureError::unreachable("sway", why.toStdString());
}

// Must directly follow the failed call, since another call in between could overwrite errno.
[[noreturn]] void failWithErrno()
{
    fail(QString::fromLocal8Bit(std::strerror(errno)));
}

class Socket {
public:
    explicit Socket(const QByteArray &path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        if (!fd_.valid())
            failWithErrno();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Refusing equality too keeps a terminating zero from the zeroed struct: with Linux's
        // 108-byte sun_path, 107 bytes fit and 108 do not.
        if (size_t(path.size()) >= sizeof(address.sun_path))
            fail(QStringLiteral("SWAYSOCK が長すぎます"));
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (::connect(fd_.get(), reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0)
            failWithErrno();
    }

    void write(const QByteArray &data)
    {
        // A stream socket may take only part of the data, so the loop resumes at `sent`; an
        // interrupted call adds 0 and is retried.
        for (qsizetype sent = 0; sent < data.size();) {
            const ssize_t n = ::send(fd_.get(), data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno != EINTR)
                failWithErrno();
            sent += n > 0 ? n : 0;
        }
    }

    QByteArray read(size_t size, const QDeadlineTimer &deadline)
    {
        QByteArray data(qsizetype(size), Qt::Uninitialized);
        for (size_t got = 0; got < size;) {
            pollfd readable{fd_.get(), POLLIN, 0};
            const int ready = ::poll(&readable, 1, int(deadline.remainingTime()));
            if (ready == 0)
                fail(QStringLiteral("応答がありません"));
            // A failed poll becomes -1 here, so the errno check below handles both calls: EINTR
            // retries with the time left, anything else throws.
            const ssize_t n = ready < 0 ? -1 : ::read(fd_.get(), data.data() + got, size - got);
            if (n == 0)
                fail(QStringLiteral("接続が切れました"));
            if (n < 0 && errno != EINTR)
                failWithErrno();
            got += n > 0 ? size_t(n) : 0;
        }
        return data;
    }

private:
    UniqueFd fd_;
};

} // namespace

QJsonDocument request(Request type, const QByteArray &payload)
{
    const QByteArray path = qgetenv("SWAYSOCK");
    if (path.isEmpty())
        fail(QStringLiteral("SWAYSOCK が設定されていません"));
    const QDeadlineTimer deadline(TimeoutMs);
    Socket socket(path);

    QByteArray message(Magic, sizeof(Magic));
    // GetTree without payload sends length 0 and type 4, 14 bytes in all with the magic.
    const uint32_t header[] = {uint32_t(payload.size()), uint32_t(type)};
    message.append(reinterpret_cast<const char *>(header), sizeof(header));
    socket.write(message + payload);

    const QByteArray replyHeader = socket.read(HeaderSize, deadline);
    if (!replyHeader.startsWith(QByteArray(Magic, sizeof(Magic))))
        fail(QStringLiteral("応答の形式が違います"));
    uint32_t length = 0;
    // Copied rather than cast, as the bytes after the 6-byte magic need not be aligned for a
    // uint32_t.
    std::memcpy(&length, replyHeader.constData() + sizeof(Magic), sizeof(length));
    QJsonParseError error{};
    const QJsonDocument reply = QJsonDocument::fromJson(socket.read(length, deadline), &error);
    if (reply.isNull())
        fail(error.errorString());
    return reply;
}

} // namespace qsnap::sway
