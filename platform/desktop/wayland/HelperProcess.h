#pragma once
// The helper programs q_snap starts for a capture (slurp) end with q_snap, however
// it ends.
#include <QProcess>

namespace qsnap {

// Has the kernel end the program `process` starts once q_snap has ended: slurp
// would otherwise keep its crosshair over a desktop nobody can capture from.
void endWithQSnap(QProcess &process);

} // namespace qsnap
