/*
 * Reads the sample folder from the environment, requiring that it exists.
 */
#include "SampleFiles.h"

#include <QDir>

namespace qsnap::test {

QString samplesDir()
{
    const QString dir = qEnvironmentVariable("QSNAP_CORPUS");
    return !dir.isEmpty() && QDir(dir).exists() ? dir : QString();
}

} // namespace qsnap::test
