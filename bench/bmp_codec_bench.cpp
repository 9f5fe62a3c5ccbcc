// Decoding and encoding a 1920 x 1080 BMP at 24 and 32 bits per pixel: our codec
// and Qt's own BMP reader and writer on the same file in the same process, as
// medians, in GB/s of pixel data. With a folder argument it leaves the files there
// for the reference tools, with our median times in FOLDER/times (lines "decode 24
// SECONDS"). Usage: bmp_codec_bench [FOLDER]
#include "codec/PictureCodecs.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace qsnap::codec;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// An odd count gives a true middle: kRuns / 2 is 10, leaving ten times on either side of the
// median.
constexpr int kRuns = 21;

// Something like a screen: gradients with a little noise, not one flat colour.
Bitmap screenLike(uint16_t bpp)
{
    Bitmap b;
    b.width = kWidth;
    b.height = kHeight;
    b.bitsPerPixel = bpp;
    b.stride = Bitmap::strideFor(kWidth, bpp);
    b.pixels = PixelBuffer(b.stride * kHeight);
    // The fixed seed makes the noise the same on every run, so timings from separate runs are for
    // the same picture.
    uint32_t noise = 12345;
    const int bytesPerPixel = bpp / 8;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t *row = b.row(y);
        for (int x = 0; x < kWidth; ++x) {
            // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. Its high bits
            // are used below because the low bits of such a sequence repeat quickly.
            noise = noise * 1664525u + 1013904223u;
            uint8_t *p = row + size_t(x) * size_t(bytesPerPixel);
            // The top three bits add 0 to 7. No channel wraps at this size: 1919 / 8 + 7 is 246,
            // 1079 / 5 is 215 and (1919 + 1079) / 12 is 249. A larger picture could pass 255 and
            // break the gradients.
            p[0] = uint8_t(x / 8 + (noise >> 29));
            p[1] = uint8_t(y / 5);
            p[2] = uint8_t((x + y) / 12);
            if (bytesPerPixel == 4)
                p[3] = 0;
        }
    }
    return b;
}

double medianSeconds(const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Only the middle element has to be in its sorted place, so a full sort is not needed.
    std::nth_element(times.begin(), times.begin() + kRuns / 2, times.end());
    return times[kRuns / 2];
}

void report(const char *what, double pixelBytes, double ours, double qt)
{
    std::printf("%-22s ours %6.2f GB/s (%7.3f ms)   Qt %6.2f GB/s (%7.3f ms)   ours/Qt %5.1fx\n", what,
                pixelBytes / ours / 1e9, ours * 1e3, pixelBytes / qt / 1e9, qt * 1e3, qt / ours);
}

} // namespace

int main(int argc, char **argv)
{
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QByteArray times;
    for (uint16_t bpp : {uint16_t(24), uint16_t(32)}) {
        const Bitmap bitmap = screenLike(bpp);
        VectorSink encoded;
        writeBmp(bitmap, encoded);
        const std::vector<uint8_t> &file = encoded.buffer;
        // Counts pixel data only, without headers or row padding: 6,220,800 bytes at 24 bits and
        // 8,294,400 at 32.
        const double pixelBytes = double(kWidth) * kHeight * bpp / 8;
        const QByteArray fileBytes(reinterpret_cast<const char *>(file.data()), qsizetype(file.size()));
        if (!folder.isEmpty()) {
            QFile out(QStringLiteral("%1/bench-%2.bmp").arg(folder).arg(bpp));
            if (!out.open(QIODevice::WriteOnly) || out.write(fileBytes) != fileBytes.size())
                return 1;
        }

        // Adding up result sizes and printing the sum gives every timed call a visible use. It
        // covers sizes only and does not compare pixels.
        size_t checksum = 0;
        const double ourDecode = medianSeconds([&] { checksum += readBmp(file).pixels.size(); });
        const double qtDecode = medianSeconds([&] { checksum += size_t(QImage::fromData(fileBytes, "BMP").sizeInBytes()); });

        // Decoded outside the timed work, so Qt's encode time covers saving alone.
        const QImage qtImage = QImage::fromData(fileBytes, "BMP");
        const double ourEncode = medianSeconds([&] {
            VectorSink sink;
            // The same bitmap produced `file`, so its size is the room needed; Qt's buffer below
            // gets the same reservation.
            sink.buffer.reserve(file.size());
            writeBmp(bitmap, sink);
            checksum += sink.buffer.size();
        });
        const double qtEncode = medianSeconds([&] {
            QByteArray bytes;
            bytes.reserve(fileBytes.size());
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            qtImage.save(&buffer, "BMP");
            checksum += size_t(bytes.size());
        });

        std::printf("%d bits per pixel, %d x %d, %.1f MB of pixels (checksum %zu)\n", bpp, kWidth, kHeight, pixelBytes / 1e6, checksum);
        report("  decode", pixelBytes, ourDecode, qtDecode);
        report("  encode", pixelBytes, ourEncode, qtEncode);
        times += QByteArray("decode ") + QByteArray::number(bpp) + ' ' + QByteArray::number(ourDecode, 'g', 9) + '\n';
        times += QByteArray("encode ") + QByteArray::number(bpp) + ' ' + QByteArray::number(ourEncode, 'g', 9) + '\n';
    }
    // Reached only after both depths, so the file holds four lines: decode then encode for 24,
    // then for 32.
    if (!folder.isEmpty()) {
        QFile out(folder + QStringLiteral("/times"));
        if (!out.open(QIODevice::WriteOnly) || out.write(times) != times.size())
            return 1;
    }
    return 0;
}
