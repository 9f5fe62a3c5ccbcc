// Draws each metafile given at its shown size, as a capture window shows it, and
// prints the median time per file. Usage: metafile_bench FILE...
#include "codec/PictureCodecs.h"
#include "picture/MetafilePainter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Each file is read and decoded once, outside the timing; the decoded metafile is then drawn kRuns
// times and the sorted times give the median. Keep the count odd: 15 runs put the median at index
// 7, with seven times on either side.
constexpr int kRuns = 15;

// Allocating and clearing the image count towards the time, as every run draws on a fresh one.
double drawMilliseconds(const qsnap::codec::Metafile &metafile)
{
    QElapsedTimer timer;
    timer.start();
    QImage image(metafile.width, metafile.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    qsnap::drawMetafile(metafile, painter, QRectF(0, 0, metafile.width, metafile.height));
    // Ended before the clock is read, so that work the painter finishes here is counted.
    painter.end();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt's fonts need a QGuiApplication, should a metafile draw text.
    QGuiApplication app(argc, argv);
    std::printf("%-32s %11s %10s\n", "file", "size", "median ms");
    for (int i = 1; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        qsnap::codec::Metafile metafile;
        try {
            metafile = qsnap::codec::readMetafile({reinterpret_cast<const uint8_t *>(bytes.constData()),
                                                   size_t(bytes.size())});
        } catch (const std::exception &) {
            continue; // refused files have nothing to draw
        }
        // A QImage without area is null, and QPainter cannot paint on it.
        if (metafile.width <= 0 || metafile.height <= 0)
            continue;
        std::vector<double> times;
        for (int run = 0; run < kRuns; ++run)
            times.push_back(drawMilliseconds(metafile));
        std::sort(times.begin(), times.end());
        // A name over 32 characters is not cut; it pushes its row's columns right.
        std::printf("%-32s %5dx%-5d %10.3f\n", qPrintable(QFileInfo(file).fileName()), metafile.width,
                    metafile.height, times[kRuns / 2]);
    }
    return 0;
}
