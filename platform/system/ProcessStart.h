#pragma once
// Starting a program, as WinExec does, but never through a shell.
#include <QString>

namespace qsnap {

// Starts the program named by the text before the first space of `commandLine`,
// with the text after that space as its one argument, and does not wait for it.
// True when the program was executed.
bool WinExec(const QString &commandLine);

} // namespace qsnap
