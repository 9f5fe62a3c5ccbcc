#pragma once
// Running another program the tests read the desktop through.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qsnap::test {

// Runs a program of the session; its standard output, or nothing when it failed.
std::optional<QByteArray> runTool(const QString &program, const QStringList &arguments);

} // namespace qsnap::test
