// bitmapImage and screenBitmapFromImage: the image format each bitmap layout becomes,
// which of them share the bitmap's bytes, the colours read through them, and the
// owner that keeps shared bytes alive.
#include "TestApplication.h"
#include "codec/DibFormat.h"
#include "picture/BitmapImage.h"
#include "picture/ScreenBitmap.h"

#include <QTest>

using qsnap::codec::Bitmap;

namespace {

// A one-row bitmap holding `row`, with a four-colour table for the paletted depths.
Bitmap oneRow(uint16_t bpp, int width, const QByteArray &row, bool bitfields, std::array<uint32_t, 4> masks)
{
    Bitmap b;
    b.width = width;
    b.height = 1;
    b.bitsPerPixel = bpp;
    b.bitfields = bitfields;
    // Without `bitfields` the given masks are ignored and the depth's default ones are used, so a
    // caller may then pass {}.
    b.masks = bitfields ? masks : qsnap::codec::dib::defaultMasks(bpp);
    b.stride = Bitmap::strideFor(width, bpp);
    b.pixels = qsnap::codec::PixelBuffer(b.stride);
    // Cleared first because `row` may be shorter than the stride: what it does not give reads as
    // 0. The copy below stops at the stride, so a longer row cannot run past the buffer.
    std::memset(b.pixels.data(), 0, b.stride);
    std::memcpy(b.pixels.data(), row.constData(), size_t(std::min<qsizetype>(row.size(), qsizetype(b.stride))));
    // Four entries even at 8 bits, so that a row can hold an index with no entry. Entries are
    // 0xRRGGBB: index 1 is red, 2 green, 3 blue.
    if (bpp <= 8)
        b.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    return b;
}

} // namespace

class TestBitmapImage : public QObject {
    Q_OBJECT
private slots:
    void layouts_data();
    void layouts();
    void sharedBytesKeepTheirOwnerAlive();
    void imageToBitmapAndBack();
    void nullImageGivesEmptyBitmap();
};

void TestBitmapImage::layouts_data()
{
    QTest::addColumn<int>("bpp");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<bool>("bitfields");
    // In the order red, green, blue, alpha, with 0 for a channel the layout lacks.
    QTest::addColumn<QList<uint>>("masks");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("shared");
    // As QImage::pixel() gives it, 0xAARRGGBB. The rows below leave pixel 0 at zero and put the
    // telling value last.
    QTest::addColumn<uint>("lastPixel");

    const QList<uint> none{0, 0, 0, 0};
    // The leftmost pixel is the top bit: 0x20 is 0010 0000, so pixel 2 has index 1, red.
    QTest::newRow("1 bit") << 1 << 3 << QByteArray("\x20", 1) << false << none << int(QImage::Format_Mono) << true << 0xFFFF0000u;
    // The high half of a byte comes first: 0x01 0x30 holds indexes 0, 1 and 3, and 3 is blue.
    // Indexed8 wants a byte for each pixel, so these packed bytes cannot be shared.
    QTest::newRow("4 bit") << 4 << 3 << QByteArray("\x01\x30", 2) << false << none << int(QImage::Format_Indexed8) << false << 0xFF0000FFu;
    QTest::newRow("8 bit") << 8 << 3 << QByteArray("\x00\x01\x02", 3) << false << none << int(QImage::Format_Indexed8) << true << 0xFF00FF00u;
    // Indexes past the four-colour table show black, as the browsers show them.
    QTest::newRow("4 bit, index past the table") << 4 << 3 << QByteArray("\x01\x90", 2) << false << none << int(QImage::Format_Indexed8) << false << 0xFF000000u;
    // 0xC8 is index 200. The bytes are still shared, so the black has to come from the image's
    // colour table, not from changed pixels.
    QTest::newRow("8 bit, index past the table") << 8 << 3 << QByteArray("\x00\x01\xC8", 3) << false << none << int(QImage::Format_Indexed8) << true << 0xFF000000u;
    // Little-endian 0x7C1F: red 31, green 0, blue 31, each of 31, so FF00FF.
    QTest::newRow("16 bit 555") << 16 << 2 << QByteArray("\x00\x00\x1F\x7C", 4) << false << none << int(QImage::Format_RGB555) << true << 0xFFFF00FFu;
    QTest::newRow("16 bit 565") << 16 << 2 << QByteArray("\x00\x00\xE0\x07", 4) << true << QList<uint>{0xF800, 0x07E0, 0x001F, 0}
                                << int(QImage::Format_RGB16) << true << 0xFF00FF00u;
    // 0x8F0F is alpha 8, red 15, green 0, blue 15. One 4-bit step is 17 in 8 bits, so alpha 8
    // becomes 0x88.
    QTest::newRow("16 bit 4444") << 16 << 2 << QByteArray("\x00\x00\x0F\x8F", 4) << true << QList<uint>{0x0F00, 0x00F0, 0x000F, 0xF000}
                                 << int(QImage::Format_ARGB32) << false << 0x88FF00FFu;
    QTest::newRow("24 bit") << 24 << 2 << QByteArray("\x00\x00\x00\x10\x20\x30", 6) << false << none << int(QImage::Format_BGR888) << true << 0xFF302010u;
    QTest::newRow("32 bit") << 32 << 2 << QByteArray("\x00\x00\x00\x00\x10\x20\x30\x00", 8) << false << none << int(QImage::Format_RGB32) << true << 0xFF302010u;
    // The file's own bytes above the colour (0 here) would be painted through as alpha:
    // converted, not shared.
    QTest::newRow("32 bit, masks as BI_RGB") << 32 << 2 << QByteArray("\x00\x00\x00\x00\x10\x20\x30\x00", 8) << true
                                             << QList<uint>{0xFF0000, 0xFF00, 0xFF, 0} << int(QImage::Format_RGB32) << false << 0xFF302010u;
    // A mask names the top byte here, so 0x80 is real alpha and the bytes already lie as ARGB32
    // has them.
    QTest::newRow("32 bit alpha") << 32 << 2 << QByteArray("\x00\x00\x00\x00\x10\x20\x30\x80", 8) << true
                                  << QList<uint>{0xFF0000, 0xFF00, 0xFF, 0xFF000000} << int(QImage::Format_ARGB32) << true << 0x80302010u;
    // The pixel is 0x00302010 with red in the low byte: red 0x10, green 0x20, blue 0x30.
    QTest::newRow("32 bit blue-green-red") << 32 << 2 << QByteArray("\x00\x00\x00\x00\x10\x20\x30\x00", 8) << true
                                           << QList<uint>{0xFF, 0xFF00, 0xFF0000, 0} << int(QImage::Format_RGB32) << false << 0xFF102030u;
    // 0x3FF is the full 10-bit blue, 1023 of 1023, which has to scale to 255.
    QTest::newRow("32 bit 10-10-10") << 32 << 2 << QByteArray("\x00\x00\x00\x00\xFF\x03\x00\x00", 8) << true
                                     << QList<uint>{0x3FF00000, 0xFFC00, 0x3FF, 0} << int(QImage::Format_RGB32) << false << 0xFF0000FFu;
}

void TestBitmapImage::layouts()
{
    QFETCH(int, bpp);
    QFETCH(int, width);
    QFETCH(QByteArray, row);
    QFETCH(bool, bitfields);
    QFETCH(QList<uint>, masks);
    QFETCH(int, format);
    QFETCH(bool, shared);
    QFETCH(uint, lastPixel);

    auto bitmap = std::make_shared<Bitmap>(oneRow(uint16_t(bpp), width, row, bitfields, {masks[0], masks[1], masks[2], masks[3]}));
    const QImage image = qsnap::bitmapImage(*bitmap, bitmap);
    QCOMPARE(image.format(), QImage::Format(format));
    QCOMPARE(image.size(), QSize(width, 1));
    // Checked in both directions: a needless copy fails here as much as sharing where a conversion
    // is due.
    QCOMPARE(image.constBits() == bitmap->pixels.data(), shared);
    QCOMPARE(QString::number(image.pixel(width - 1, 0), 16), QString::number(lastPixel, 16));
    // Pixel 0 is zero in each row, so it is transparent where the format has alpha and opaque
    // elsewhere, RGB32 with its unused byte at 0 included.
    QCOMPARE(qAlpha(image.pixel(0, 0)), format == QImage::Format_ARGB32 ? 0 : 255);
}

void TestBitmapImage::sharedBytesKeepTheirOwnerAlive()
{
    auto bitmap = std::make_shared<Bitmap>(oneRow(32, 2, QByteArray("\x01\x02\x03\x00\x04\x05\x06\x00", 8), false, {}));
    // A weak pointer sees whether the bitmap still lives without keeping it alive itself.
    const std::weak_ptr<Bitmap> watch = bitmap;
    QImage image = qsnap::bitmapImage(*bitmap, bitmap);
    // From here on the image holds the last reference, so the pixel read below depends on it.
    bitmap.reset();
    QVERIFY(!watch.expired());
    QCOMPARE(image.pixel(1, 0), qRgb(6, 5, 4));
    // Dropping the image's data has to release the owner too, or every shared picture would leak
    // its bitmap.
    image = QImage();
    QVERIFY(watch.expired());
}

void TestBitmapImage::imageToBitmapAndBack()
{
    QImage source(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            source.setPixel(x, y, qRgb(x * 50, y * 100, 7));
    const Bitmap bitmap = qsnap::screenBitmapFromImage(source);
    QCOMPARE(bitmap.bitsPerPixel, uint16_t(32));
    QCOMPARE(bitmap.header, qsnap::codec::DibHeader::Info);
    QVERIFY(!bitmap.bitfields);
    QCOMPARE(bitmap.stride, size_t(20));
    // The last pixel, x 4 and y 2, starts at byte 16 of its row: blue 7, green 2 * 100, red 4 *
    // 50, then the top byte, 0xFF in memory.
    QCOMPARE(bitmap.row(2)[4 * 4 + 0], uint8_t(7));
    QCOMPARE(bitmap.row(2)[4 * 4 + 1], uint8_t(200));
    QCOMPARE(bitmap.row(2)[4 * 4 + 2], uint8_t(200));
    QCOMPARE(bitmap.row(2)[4 * 4 + 3], uint8_t(0xFF));
    // No owner is passed, which is fine while the local bitmap outlives this temporary image. The
    // source is converted because QImage's comparison also wants equal formats.
    QCOMPARE(qsnap::bitmapImage(bitmap, nullptr), source.convertToFormat(QImage::Format_RGB32));
}

void TestBitmapImage::nullImageGivesEmptyBitmap()
{
    QVERIFY(qsnap::screenBitmapFromImage(QImage()).empty());
}

QSNAP_TEST_MAIN(TestBitmapImage)
#include "tst_bitmapimage.moc"
