// Bitmaps and icons as other programs write them, each a small file made here,
// read by us and by the independent readers (ImageMagick, Qt's own reader,
// netpbm) with each reader's verdict stated beside ours: where a reader shows
// the file, it must show our pixels.
#include "BmpBytes.h"
#include "ReferenceTools.h"
#include "TestApplication.h"
#include "codec/Exceptions.h"
#include "picture/Picture.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include "TestFiles.h"

using namespace qsnap;
using codec::test::BmpFields;
using codec::test::bmpFile;

namespace {

// What a reader does with a file: shows our pixels, shows other pixels, or refuses it.
enum Verdict { Same, Differs, Refuses };

QByteArray bytesOf(const std::vector<uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

std::vector<uint32_t> rainbow(int count)
{
    std::vector<uint32_t> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back(uint32_t(0x102030 + i * 0x0B1711) & 0xFFFFFF);
    return palette;
}

// An 8-bit bitmap, 6 by 4, with a full table and every pixel's index its x + y.
BmpFields pal8()
{
    BmpFields f;
    f.width = 6;
    f.height = 4;
    f.palette = rainbow(256);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x)
            f.pixels.push_back(uint8_t(x + y));
        f.pixels.insert(f.pixels.end(), {0, 0});
    }
    return f;
}

// A run-length encoded 8-bit bitmap of the given rows' runs.
BmpFields rle8(int width, int height, std::vector<uint8_t> runs)
{
    BmpFields f;
    f.width = width;
    f.height = height;
    f.compression = 1;
    f.palette = rainbow(16);
    f.colorsUsed = 16;
    f.pixels = std::move(runs);
    return f;
}

// The verdict, and where the pixels differ when they do.
std::pair<Verdict, QString> verdictOf(const QImage &theirs, const QImage &ours)
{
    if (theirs.isNull())
        return {Refuses, QStringLiteral("refuses")};
    const QString difference = test::firstDifference(theirs, ours, 1);
    return {difference.isEmpty() ? Same : Differs, difference.isEmpty() ? QStringLiteral("same") : difference};
}

} // namespace

Q_DECLARE_METATYPE(Verdict)

class TestForeignBitmaps : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void bitmapsAsTheReadersShowThem_data();
    void bitmapsAsTheReadersShowThem();
    void imageMagicksPaletteBitmap();
    void iconImagePastTheEndIsInvalid();

private:
    QTemporaryDir dir_;
};

void TestForeignBitmaps::initTestCase()
{
    QVERIFY(dir_.isValid());
}

void TestForeignBitmaps::bitmapsAsTheReadersShowThem_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Verdict>("imageMagick");
    QTest::addColumn<Verdict>("qt");
    QTest::addColumn<Verdict>("netpbm");

    auto row = [](const char *name, const BmpFields &f, Verdict im, Verdict qt, Verdict pbm) {
        QTest::newRow(name) << bytesOf(bmpFile(f)) << im << qt << pbm;
    };
    // Rows of 3 pixels encoded as runs of 4, as ImageMagick pads them.
    row("RLE8 runs past the row end", rle8(3, 2, {4, 1, 0, 0, 4, 2, 0, 0, 0, 1}), Same, Same, Refuses);
    row("RLE8 absolute run past the row end", rle8(2, 2, {0, 3, 1, 2, 3, 0, 0, 0, 2, 4, 0, 1}), Same, Same, Refuses);
    row("RLE8 delta past the right edge", rle8(3, 2, {2, 5, 0, 2, 9, 0, 3, 6, 0, 1}), Same, Differs, Refuses);
    row("RLE8 rows after the top", rle8(2, 2, {2, 3, 0, 0, 2, 4, 0, 0, 2, 5, 0, 0, 0, 1}), Same, Same, Refuses);
    row("RLE8 top-down", rle8(2, -2, {2, 3, 0, 0, 1, 4, 1, 5, 0, 1}), Same, Same, Refuses);
    {
        BmpFields f = pal8();
        f.colorsUsed = 4;
        f.palette = rainbow(4);
        row("index past the colour table shows black", f, Refuses, Differs, Refuses);
        f = pal8();
        f.colorsUsed = 300;
        f.palette = rainbow(300);
        row("300 colours at 8 bits", f, Refuses, Refuses, Refuses);
        f = pal8();
        f.pelsPerMeter = 1'181'102; // 30000 dots per inch
        row("density of 30000 dpi", f, Same, Same, Same);
        f = pal8();
        f.imageSize = 2'000'000'000;
        row("image size stated wrong", f, Same, Same, Same);
        f = pal8();
        f.headerSize = 16;
        row("OS/2 2.x header of 16 bytes", f, Refuses, Refuses, Refuses);
        f = pal8();
        f.headerSize = 64;
        row("OS/2 2.x header of 64 bytes", f, Differs, Same, Refuses);
        f = pal8();
        f.width = f.height = 32;
        f.palette = rainbow(16);
        f.pixels.clear();
        for (int i = 0; i < 32 * 32; ++i)
            f.pixels.push_back(uint8_t(i % 16));
        row("16-entry table at 8 bits, told by the pixel offset", f, Same, Differs, Refuses);
    }
    {
        std::vector<uint8_t> bytes = bmpFile(pal8());
        bytes[2] = bytes[3] = bytes[4] = 0x7F;
        QTest::newRow("file size stated wrong") << bytesOf(bytes) << Refuses << Same << Same;
    }
}

void TestForeignBitmaps::bitmapsAsTheReadersShowThem()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Verdict, imageMagick);
    QFETCH(Verdict, qt);
    QFETCH(Verdict, netpbm);
    const QString path = dir_.filePath(QStringLiteral("foreign.bmp"));
    test::writeBytes(path, bytes);
    TPicture picture;
    picture.LoadFromFile(path);
    const QImage ours = picture.image();
    QVERIFY(!ours.isNull());

    const auto [qtGot, qtSays] = verdictOf(QImageReader(path, "bmp").read(), ours);
    QVERIFY2(qtGot == qt, qPrintable(QStringLiteral("Qt: ") + qtSays));
    if (test::haveTool(QStringLiteral("convert"))) {
        const auto [got, says] = verdictOf(test::imageMagickImage(path), ours);
        QVERIFY2(got == imageMagick, qPrintable(QStringLiteral("ImageMagick: ") + says));
    }
    if (test::haveTool(QStringLiteral("bmptopnm"))) {
        const auto [got, says] = verdictOf(test::netpbmImage(path), ours);
        QVERIFY2(got == netpbm, qPrintable(QStringLiteral("netpbm: ") + says));
    }
}

// ImageMagick's default palette bitmap, 70 by 46: run-length encoded rows padded
// to 72 pixels. ImageMagick and Qt show it; netpbm refuses it, but we aim at the
// tolerant readers.
void TestForeignBitmaps::imageMagicksPaletteBitmap()
{
    if (!test::haveTool(QStringLiteral("convert")))
        QSKIP("ImageMagick not installed");
    const QString path = dir_.filePath(QStringLiteral("rose.bmp"));
    test::runTool(QStringLiteral("convert"), {QStringLiteral("rose:"), QStringLiteral("-type"), QStringLiteral("Palette"),
                                               QStringLiteral("BMP3:") + path});
    QVERIFY(QFile::exists(path));
    TPicture picture;
    picture.LoadFromFile(path);
    QCOMPARE(picture.image().size(), QSize(70, 46));
    QCOMPARE(test::firstDifference(test::imageMagickImage(path), picture.image()), QString());
    QCOMPARE(test::firstDifference(QImageReader(path, "bmp").read(), picture.image()), QString());
}

// An icon whose one image runs past the end of the file: invalid, where it used
// to open as an empty picture. ImageMagick refuses it too.
void TestForeignBitmaps::iconImagePastTheEndIsInvalid()
{
    QByteArray bytes("\0\0\1\0\1\0" "\x20\x20\0\0\1\0\x20\0", 14);
    bytes.append(QByteArray("\x00\x10\0\0" "\x16\0\0\0", 8)).append(QByteArray(40, '\0'));
    const QString path = dir_.filePath(QStringLiteral("past.ico"));
    test::writeBytes(path, bytes);
    TPicture picture;
    QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, picture.LoadFromFile(path));
    if (test::haveTool(QStringLiteral("identify")))
        QVERIFY(test::runTool(QStringLiteral("identify"), {path}).isNull());
}

QSNAP_TEST_MAIN(TestForeignBitmaps)
#include "tst_foreignbitmaps.moc"
