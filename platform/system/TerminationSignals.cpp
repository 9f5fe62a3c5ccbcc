#include "system/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qsnap {

namespace {

constexpr int TerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler's way to the user-interface thread. Never closed: a signal may come at
// any moment until the process is gone.
int wakeWrite = -1;
// The first termination signal received, 0 while none has come; set on whichever
// thread the signal lands.
std::atomic<int> firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may only touch lock-free atomics");

// Only what is safe inside a signal handler: an atomic, write(2) and errno.
void onTerminationSignal(int signal)
{
    const int savedErrno = errno;
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
    const char wake = 0;
    // A full pipe already holds a wake-up, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = write(wakeWrite, &wake, 1);
    errno = savedErrno;
}

// Registered before anything with static storage that removes files is made, so it
// runs after all of them have been destroyed: the drag folder is gone by now.
void dieOfFirstSignal()
{
    const int signal = firstSignal.load();
    if (signal == 0)
        return;
    std::fflush(nullptr); // dying by a signal skips the flush exit() would do next
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool ignoredAtStart(int signal)
{
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

} // namespace

void closeOnTerminationSignals(QWidget *mainWindow)
{
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("q_snap: no pipe for termination signals: %s", std::strerror(errno));
        return;
    }
    wakeWrite = wake[1];
    const int wakeRead = wake[0];
    auto *notifier = new QSocketNotifier(wakeRead, QSocketNotifier::Read, mainWindow);
    // Gone with the window; a signal after that finds the program ending already.
    QObject::connect(notifier, &QSocketNotifier::activated, mainWindow, [wakeRead, mainWindow] {
        char drained[64];
        while (read(wakeRead, drained, sizeof drained) > 0) {
        }
        // The window's own close decides, as for its close box. Quitting ends every loop,
        // a dialog's too (answered as if cancelled), and ends the application also where
        // closing alone would not: while a capture keeps the window off the screen.
        if (mainWindow->close())
            QCoreApplication::quit();
    });
    std::atexit(dieOfFirstSignal);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : TerminationSignals) {
        if (!ignoredAtStart(signal))
            sigaction(signal, &action, nullptr);
    }
}

} // namespace qsnap
