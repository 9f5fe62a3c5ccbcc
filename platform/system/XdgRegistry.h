#pragma once
// The file-class part of the registry, read only, over the XDG MIME associations:
//   ".htm" (any extension)       the desktop-entry id of the default application
//                                for that extension's content type, unless that
//                                entry asks for a terminal
//   "<id>\shell\open\command"    the Exec line of that desktop entry
#include <QString>

#include <optional>

namespace qsnap {

// The default value stored under `subKey`; nothing when there is no such key. A key
// whose value cannot be read (an entry without an Exec line) gives the empty text.
std::optional<QString> readClassesRootDefault(const QString &subKey);

} // namespace qsnap
