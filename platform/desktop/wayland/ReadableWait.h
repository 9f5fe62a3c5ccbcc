#pragma once
// Waiting for a pipe or socket of a compositor's while the event loop runs, so that
// a compositor that is late freezes no window of ours.
#include <QDeadlineTimer>

namespace qsnap {

// True once `fd` has bytes or its end to read, false when `deadline` passed first.
bool readableWhileEventsRun(int fd, const QDeadlineTimer &deadline);

} // namespace qsnap
