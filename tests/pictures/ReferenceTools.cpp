/*
 * Decodes pictures with external command-line programs and compares images pixel by pixel, giving
 * tests a second opinion on a decoded picture. The three readers get their data through runTool(),
 * whose result is empty on failure, and they then return a null image. A missing program and an
 * unreadable picture therefore look alike, unless the caller asks haveTool() first.
 * firstDifference() takes two images and returns an empty text when they agree.
 */
#include "ReferenceTools.h"

#include <QProcess>
#include <QStandardPaths>

namespace qsnap::test {

bool haveTool(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Waits at most 60 seconds. The wait also fails when the program cannot be started, and the
    // exit code means something only after a normal exit.
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

QImage imageMagickImage(const QString &path)
{
    const QByteArray size = runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h\n"), path});
    // A file with several pictures gives one line each. Only the first is used, matching the [0]
    // passed to convert: 16 16 followed by 32 32 gives 16 by 16.
    const QList<QByteArray> fields = size.split('\n').value(0).split(' ');
    if (fields.size() != 2)
        return {};
    const int width = fields[0].toInt(), height = fields[1].toInt();
    const QByteArray rgba = runTool(QStringLiteral("convert"), {path + QStringLiteral("[0]"), QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgba:-")});
    // The raw bytes carry no header, so their count must fit the size exactly: 12 by 9 needs 432.
    // Widening to qsizetype first keeps the product from overflowing an int.
    if (width <= 0 || height <= 0 || rgba.size() != qsizetype(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        const auto *in = reinterpret_cast<const uchar *>(rgba.constData()) + qsizetype(y) * width * 4;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = qRgba(in[4 * x], in[4 * x + 1], in[4 * x + 2], in[4 * x + 3]);
    }
    return image;
}

QImage netpbmImage(const QString &path)
{
    const QByteArray pnm = runTool(QStringLiteral("bmptopnm"), {path});
    QImage image;
    if (pnm.isEmpty() || !image.loadFromData(pnm))
        return {};
    // This format has no transparency, so each pixel comes out opaque.
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage netpbmIconImage(const QString &path)
{
    const QByteArray pam = runTool(QStringLiteral("winicontopam"), {path});
    const qsizetype end = pam.indexOf("ENDHDR\n");
    if (end < 0)
        return {};
    int width = 0, height = 0, depth = 0, maxval = 0;
    for (const QByteArray &line : pam.left(end).split('\n')) {
        const QList<QByteArray> field = line.split(' ');
        // Skips lines such as the leading P7; a two-field line with another keyword matches no
        // branch below.
        if (field.size() != 2)
            continue;
        if (field[0] == "WIDTH")
            width = field[1].toInt();
        else if (field[0] == "HEIGHT")
            height = field[1].toInt();
        else if (field[0] == "DEPTH")
            depth = field[1].toInt();
        else if (field[0] == "MAXVAL")
            maxval = field[1].toInt();
    }
    // The samples follow the 7 characters of ENDHDR and its newline.
    const auto *samples = reinterpret_cast<const uchar *>(pam.constData()) + end + 7;
    // A maximum of 255 means one byte per sample, which the loop below relies on. Extra data after
    // the first picture is ignored.
    if (width <= 0 || height <= 0 || (depth != 3 && depth != 4) || maxval != 255 ||
        pam.size() - end - 7 < qsizetype(width) * height * depth)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uchar *s = samples + (qsizetype(y) * width + x) * depth;
            out[x] = qRgba(s[0], s[1], s[2], depth == 4 ? s[3] : 255);
        }
    }
    return image;
}

// The tolerance is inclusive and applies to each channel: with 2, 100 against 102 passes and 103
// does not. Two null images have equal sizes and count as equal, so callers must rule out null
// themselves.
QString firstDifference(const QImage &a, const QImage &b, int tolerance)
{
    if (a.size() != b.size())
        return QStringLiteral("size %1x%2 against %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    // With a common format, an image without transparency compares as alpha 255.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < left.height(); ++y) {
        const auto *l = reinterpret_cast<const QRgb *>(left.constScanLine(y));
        const auto *r = reinterpret_cast<const QRgb *>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            const bool near = qAbs(qRed(l[x]) - qRed(r[x])) <= tolerance && qAbs(qGreen(l[x]) - qGreen(r[x])) <= tolerance &&
                              qAbs(qBlue(l[x]) - qBlue(r[x])) <= tolerance && qAbs(qAlpha(l[x]) - qAlpha(r[x])) <= tolerance;
            if (!near)
                return QStringLiteral("pixel %1,%2: %3 against %4").arg(x).arg(y).arg(l[x], 8, 16).arg(r[x], 8, 16);
        }
    }
    return {};
}

} // namespace qsnap::test
