#pragma once
// The helper programs q_snap starts for a capture (slurp): they end with q_snap,
// however it ends, and they are waited for while the event loop runs, so that a
// helper that hangs freezes no window of ours.
#include <QProcess>

namespace qsnap {

// Has the kernel end the program `process` starts once q_snap has ended: slurp
// would otherwise keep its crosshair over a desktop nobody can capture from.
void endWithQSnap(QProcess &process);

// Waits for `process` to end, handling events meanwhile; false when it still runs
// after `timeoutMs`.
bool waitWhileEventsRun(QProcess &process, int timeoutMs);

} // namespace qsnap
