#include "desktop/wayland/HelperProcess.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace qsnap {

void endWithQSnap(QProcess &process)
{
    const pid_t parent = getpid();
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([parent] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Ended before the line above took effect: nobody would send the signal.
        if (getppid() != parent)
            _exit(127);
    });
}

} // namespace qsnap
