#pragma once
// The independent readers the picture tests compare against, run as processes.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace qsnap::test {

// Whether the program is on the PATH.
bool haveTool(const QString &program);

// The program's standard output; a null array when it fails.
QByteArray runTool(const QString &program, const QStringList &arguments);

// The picture as ImageMagick decodes it, as ARGB32; a null image when it cannot.
QImage imageMagickImage(const QString &path);

// The picture as netpbm's bmptopnm decodes it, as RGB32; a null image when it cannot.
QImage netpbmImage(const QString &path);

// The first image of an icon file as netpbm's winicontopam decodes it, as ARGB32;
// a null image when it cannot.
QImage netpbmIconImage(const QString &path);

// The first pixel where the two images differ, as text; empty when they agree.
// `tolerance` allows channels that many steps apart.
QString firstDifference(const QImage &a, const QImage &b, int tolerance = 0);

} // namespace qsnap::test
