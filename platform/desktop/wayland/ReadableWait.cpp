/*
 * Waits for a descriptor to become readable or a deadline to pass, with a nested event loop
 * keeping timers and signals running.
 */
#include "desktop/wayland/ReadableWait.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include <poll.h>

namespace qsnap {

bool readableWhileEventsRun(int fd, const QDeadlineTimer &deadline)
{
    pollfd ask{fd, POLLIN, 0};
    if (poll(&ask, 1, 0) > 0)
        return true;
    if (deadline.hasExpired())
        return false;
    QEventLoop loop;
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0)));
    loop.exec();
    // Data and timeout both quit the loop, so the descriptor is asked again which it was.
    return poll(&ask, 1, 0) > 0;
}

} // namespace qsnap
