#pragma once
// SIGTERM, SIGINT and SIGHUP: how a session, a terminal or a service manager ends us.

class QWidget;

namespace qsnap {

// From now on each of those signals closes `mainWindow` as its close box does, on the
// user-interface thread, also while a dialog is open or a capture is armed: the program
// ends in order, asks nothing, saves nothing and removes what it made. Then it dies of
// the first such signal, so that whoever sent it sees it was ended by it. A signal the
// program was started ignoring (nohup) stays ignored. Call once, before the event loop
// runs and before anything is made that static storage removes at exit.
void closeOnTerminationSignals(QWidget *mainWindow);

} // namespace qsnap
