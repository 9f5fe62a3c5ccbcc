#include "system/NoSettings.h"

#include <QSettings>

namespace qsnap {

void keepNoSettings()
{
    // /dev/null is no folder, so no file can be made below it; Qt then reads nothing
    // and its writes fail quietly.
    const QString nowhere = QStringLiteral("/dev/null");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}

} // namespace qsnap
