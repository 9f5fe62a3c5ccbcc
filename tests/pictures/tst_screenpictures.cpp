// Screen pictures from every maker (an image, grim's PPM, the portal's PNG, GNOME
// Shell's PNG strips, KWin's pipe in each pixel format it sends, black for what lies
// off the screen): opaque
// where a window surface with alpha receives them, their colours exact, and written
// to a BMP file with the screen's unused byte 0.
#include "TestApplication.h"
#include "codec/ByteSink.h"
#include "codec/PictureCodecs.h"
#include "desktop/CaptureError.h"
#include "desktop/wayland/KWinScreenShot.h"
#include "desktop/wayland/PngRows.h"
#include "desktop/wayland/ReceivedPicture.h"
#include "picture/BitmapImage.h"
#include "picture/ScreenBitmap.h"
#include "system/UniqueFd.h"

#include <QBuffer>
#include <QPainter>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using qsnap::codec::Bitmap;

namespace {

enum class Maker { Black, ImageRgb32, ImageArgb32, ImageRgb888, PortalPng, GnomePngStrip, KWinRgb32,
                   KWinPremultiplied, KWinRgb888, KWinWindowWithShadow };

constexpr QSize Size(7, 5);

// Colours the screen shows, with 0 above them as a compositor's XRGB buffer has.
QImage screenColours(QSize size = Size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<uint32_t *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = (x == 0 && y == 0) ? 0xDC2828u : uint32_t((x * 36) << 16 | (y * 50) << 8 | (x * y * 9));
    }
    return image;
}

// The same colours half covered: each pixel at alpha 128, premultiplied.
QImage translucent()
{
    QImage image(Size, QImage::Format_ARGB32_Premultiplied);
    const QImage colours = screenColours();
    for (int y = 0; y < Size.height(); ++y)
        for (int x = 0; x < Size.width(); ++x) {
            const QRgb c = colours.pixel(x, y);
            image.setPixel(x, y, qRgba(qRed(c) / 2, qGreen(c) / 2, qBlue(c) / 2, 128));
        }
    return image;
}

// The reading end of a pipe holding `data`, written whole and closed after it;
// invalid when that failed.
qsnap::UniqueFd pipeHolding(const QByteArray &data)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return {};
    qsnap::UniqueFd reading(ends[0]);
    const qsnap::UniqueFd writing(ends[1]);
    if (write(writing.get(), data.constData(), size_t(data.size())) != data.size())
        return {};
    return reading;
}

// KWin's reply for `image` and the reading end of a pipe holding its rows.
qsnap::kwin::ScreenShot fromKWin(const QImage &image, std::optional<QSizeF> frame = std::nullopt)
{
    const qsnap::UniqueFd reading =
        pipeHolding(QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
    if (!reading.valid())
        return {};
    const QVariantMap metadata{{QStringLiteral("type"), QStringLiteral("raw")},
                               {QStringLiteral("width"), uint(image.width())},
                               {QStringLiteral("height"), uint(image.height())},
                               {QStringLiteral("stride"), uint(image.bytesPerLine())},
                               {QStringLiteral("format"), uint(image.format())},
                               {QStringLiteral("scale"), 1.0}};
    return qsnap::kwin::readScreenShot(metadata, reading, frame);
}

QByteArray png(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// What readPng() makes of `data` sent through a pipe, as the shell sends its strips.
Bitmap readThroughPipe(const QByteArray &data)
{
    const qsnap::UniqueFd reading = pipeHolding(data);
    return reading.valid() ? qsnap::readPng(reading.get()) : Bitmap();
}

// A window of KWin's with a shadow around it: 2 pixels left and right, 1 above and
// 3 below, translucent; the frame opaque.
QImage windowWithShadow()
{
    QImage shot(Size + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
    shot.fill(qRgba(0, 0, 0, 60));
    const QImage colours = screenColours();
    for (int y = 0; y < Size.height(); ++y)
        for (int x = 0; x < Size.width(); ++x)
            shot.setPixel(x + 2, y + 1, colours.pixel(x, y) | 0xFF000000u);
    return shot;
}

// What the maker gives and the colours it should hold.
std::pair<Bitmap, QImage> make(Maker maker)
{
    const QImage colours = screenColours();
    switch (maker) {
    case Maker::Black: {
        QImage black(Size, QImage::Format_RGB32);
        black.fill(Qt::black);
        return {qsnap::blackScreenBitmap(Size.width(), Size.height()), black};
    }
    case Maker::ImageRgb32:
        return {qsnap::screenBitmapFromImage(colours), colours};
    case Maker::ImageArgb32: {
        const QImage image = colours.convertToFormat(QImage::Format_ARGB32);
        return {qsnap::screenBitmapFromImage(image), colours};
    }
    case Maker::ImageRgb888:
        return {qsnap::screenBitmapFromImage(colours.convertToFormat(QImage::Format_RGB888)), colours};
    case Maker::PortalPng:
        return {qsnap::receivedPicture(png(colours)), colours};
    case Maker::GnomePngStrip:
        // RGBA, as the shell writes its strips.
        return {readThroughPipe(png(colours.convertToFormat(QImage::Format_ARGB32))), colours};
    case Maker::KWinRgb32:
        return {fromKWin(colours).picture, colours};
    case Maker::KWinPremultiplied: {
        // A translucent pixel shows as over black: its premultiplied colour.
        const QImage image = translucent();
        QImage overBlack(Size, QImage::Format_RGB32);
        overBlack.fill(Qt::black);
        QPainter(&overBlack).drawImage(0, 0, image);
        return {fromKWin(image).picture, overBlack};
    }
    case Maker::KWinRgb888:
        return {fromKWin(colours.convertToFormat(QImage::Format_RGB888)).picture, colours};
    case Maker::KWinWindowWithShadow:
        return {fromKWin(windowWithShadow(), QSizeF(Size)).picture, colours};
    }
    return {};
}

// Where the bitmap's colours differ from `expected`; empty when they do not.
QString colourDifference(const QImage &shown, const QImage &expected)
{
    if (shown.size() != expected.size())
        return QStringLiteral("%1x%2 instead of %3x%4")
            .arg(shown.width()).arg(shown.height()).arg(expected.width()).arg(expected.height());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if ((shown.pixel(x, y) & 0xFFFFFF) != (expected.pixel(x, y) & 0xFFFFFF))
                return QStringLiteral("pixel %1,%2 is %3, not %4")
                    .arg(x).arg(y).arg(shown.pixel(x, y) & 0xFFFFFF, 6, 16, QChar(u'0'))
                    .arg(expected.pixel(x, y) & 0xFFFFFF, 6, 16, QChar(u'0'));
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Maker)

class TestScreenPictures : public QObject {
    Q_OBJECT

private slots:
    void makers_data()
    {
        QTest::addColumn<Maker>("maker");
        QTest::newRow("black off the screen") << Maker::Black;
        QTest::newRow("image, RGB32") << Maker::ImageRgb32;
        QTest::newRow("image, ARGB32") << Maker::ImageArgb32;
        QTest::newRow("image, RGB888") << Maker::ImageRgb888;
        QTest::newRow("the portal's PNG") << Maker::PortalPng;
        QTest::newRow("GNOME Shell's PNG strip") << Maker::GnomePngStrip;
        QTest::newRow("KWin, RGB32 with 0 above the colour") << Maker::KWinRgb32;
        QTest::newRow("KWin, premultiplied and translucent") << Maker::KWinPremultiplied;
        QTest::newRow("KWin, RGB888") << Maker::KWinRgb888;
        QTest::newRow("KWin, a window cut from its shadow") << Maker::KWinWindowWithShadow;
    }

    // Painted as a capture window paints it onto a window surface with alpha (Qt's
    // Wayland windows are premultiplied ARGB32): every pixel opaque and exact.
    void makers()
    {
        QFETCH(Maker, maker);
        const auto [bitmap, expected] = make(maker);
        QCOMPARE(bitmap.bitsPerPixel, uint16_t(32));
        QVERIFY(!bitmap.bitfields);
        const QImage image = qsnap::bitmapImage(bitmap, nullptr);
        QCOMPARE(colourDifference(image, expected), QString());

        QImage surface(image.size(), QImage::Format_ARGB32_Premultiplied);
        surface.fill(Qt::transparent);
        QPainter(&surface).drawImage(0, 0, image);
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x)
                if (qAlpha(surface.pixel(x, y)) != 255)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 painted with alpha %3")
                                         .arg(x).arg(y).arg(qAlpha(surface.pixel(x, y)))));
        QCOMPARE(colourDifference(surface, expected), QString());
    }

    // The file keeps the screen's format: 0 above each colour, and read back the same
    // colours, opaque again in memory.
    void makersWrittenToFile_data() { makers_data(); }
    void makersWrittenToFile()
    {
        QFETCH(Maker, maker);
        const auto [bitmap, expected] = make(maker);
        qsnap::codec::VectorSink file;
        qsnap::codec::writeBmp(bitmap, file);
        QVERIFY(file.buffer.size() > 54);
        const uint32_t pixelOffset = file.buffer[10] | file.buffer[11] << 8 | file.buffer[12] << 16 | uint32_t(file.buffer[13]) << 24;
        QCOMPARE(file.buffer.size(), size_t(pixelOffset) + size_t(Size.width() * Size.height() * 4));
        for (size_t at = pixelOffset + 3; at < file.buffer.size(); at += 4)
            QCOMPARE(file.buffer[at], uint8_t(0));
        const Bitmap again = qsnap::codec::readBmp(file.buffer);
        QCOMPARE(colourDifference(qsnap::bitmapImage(again, nullptr), expected), QString());
        for (int y = 0; y < again.height; ++y)
            for (int x = 0; x < again.width; ++x)
                QCOMPARE(again.row(y)[x * 4 + 3], uint8_t(0xFF));
    }

    // A PNG of any colour type and depth comes out with its colours exact and opaque.
    void pngOfAnyKind_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QImage>("expected");
        const QImage colours = screenColours();
        QTest::newRow("RGBA, 8 bits") << colours.convertToFormat(QImage::Format_ARGB32) << colours;
        QImage translucent = colours.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < translucent.height(); ++y)
            for (int x = 0; x < translucent.width(); ++x)
                translucent.setPixel(x, y, (translucent.pixel(x, y) & 0xFFFFFF) | 0x80000000u);
        QTest::newRow("RGBA, translucent") << translucent << colours;
        QTest::newRow("RGB, 8 bits") << colours.convertToFormat(QImage::Format_RGB888) << colours;
        QTest::newRow("RGB, 16 bits") << colours.convertToFormat(QImage::Format_RGBX64) << colours;
        const QImage palette = colours.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
        QTest::newRow("palette") << palette << palette.convertToFormat(QImage::Format_RGB32);
        const QImage grey = colours.convertToFormat(QImage::Format_Grayscale8);
        QTest::newRow("grey") << grey << grey.convertToFormat(QImage::Format_RGB32);
    }

    void pngOfAnyKind()
    {
        QFETCH(QImage, image);
        QFETCH(QImage, expected);
        const Bitmap bitmap = readThroughPipe(png(image));
        QCOMPARE(colourDifference(qsnap::bitmapImage(bitmap, nullptr), expected), QString());
        for (int y = 0; y < bitmap.height; ++y)
            for (int x = 0; x < bitmap.width; ++x)
                QCOMPARE(bitmap.row(y)[x * 4 + 3], uint8_t(0xFF));
    }

    // Nothing sent is no picture; what is sent must be a whole PNG.
    void pngNothingSent() { QVERIFY(readThroughPipe(QByteArray()).empty()); }

    void pngRefused_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QByteArray whole = png(screenColours());
        QTest::newRow("not a PNG") << QByteArray("GIF89a and more");
        QTest::newRow("ends in its signature") << whole.left(5);
        QTest::newRow("ends in its header") << whole.left(20);
        QTest::newRow("ends in its rows") << whole.left(whole.size() - 20);
    }

    void pngRefused()
    {
        QFETCH(QByteArray, data);
        try {
            readThroughPipe(data);
            QFAIL("decoded");
        } catch (const qsnap::ECaptureError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QString::fromUtf8(qsnap::ECaptureError::unreadablePicture().what()));
        }
    }
};

QSNAP_TEST_MAIN(TestScreenPictures)
#include "tst_screenpictures.moc"
