// Bitmap and icon files through TPicture, checked against independent readers:
// what we decode is what ImageMagick decodes, what we write ImageMagick and
// netpbm read back with the same pixels, and a second load gives the same bitmap.
#include "BitmapCompare.h"
#include "ReferenceTools.h"
#include "SampleFiles.h"
#include "TestApplication.h"
#include "codec/Exceptions.h"
#include "codec/PictureCodecs.h"
#include "picture/IconImage.h"
#include "picture/Picture.h"
#include "picture/ScreenBitmap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "TestFiles.h"

using namespace qsnap;
using qsnap::test::samplesDir;
using qsnap::test::fileBytes;
using qsnap::test::writeBytes;

namespace {

// Full paths of the matching files in a sample folder, sorted by name so that the rows keep their
// order from run to run. A folder that does not exist gives an empty list.
QStringList samples(const QString &folder, const QString &pattern)
{
    const QString corpus = samplesDir();
    QStringList paths;
    for (const QString &name : QDir(corpus + u'/' + folder).entryList({pattern}, QDir::Files, QDir::Name))
        paths << corpus + u'/' + folder + u'/' + name;
    return paths;
}

// Asks the codec directly, without TPicture. An Exception counts as a refusal; anything else
// thrown passes through to the caller, so a failure of another kind is not mistaken for a bad
// file.
bool bitmapLoads(const QString &path)
{
    const QByteArray bytes = fileBytes(path);
    try {
        codec::readBmp({reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())});
        return true;
    } catch (const Exception &) {
        return false;
    }
}

// The picture must hold a bitmap: std::get throws for another kind of graphic, and without a
// graphic there is nothing to dereference. The reference points into the picture's graphic, so
// keep the picture alive and unchanged while using it.
const codec::Bitmap &bitmapOf(const TPicture &picture)
{
    return std::get<codec::Bitmap>(*picture.graphic());
}

} // namespace

class TestPictureFiles : public QObject {
    Q_OBJECT
private slots:
    void init();
    QSNAP_SAMPLES void goodBitmapsDecodeAsImageMagickDoes_data();
    QSNAP_SAMPLES void goodBitmapsDecodeAsImageMagickDoes();
    QSNAP_SAMPLES void everyLoadableBitmapSavesAndLoadsTheSame_data();
    QSNAP_SAMPLES void everyLoadableBitmapSavesAndLoadsTheSame();
    QSNAP_SAMPLES void savedBitmapsReadTheSameElsewhere_data();
    QSNAP_SAMPLES void savedBitmapsReadTheSameElsewhere();
    void aGrabIsReadOpaqueElsewhere();
    QSNAP_SAMPLES void iconsSaveByteForByte_data();
    QSNAP_SAMPLES void iconsSaveByteForByte();
    QSNAP_SAMPLES void iconsShowAt32By32_data();
    QSNAP_SAMPLES void iconsShowAt32By32();
    QSNAP_SAMPLES void iconPixelsAsImageMagickShowsThem_data();
    QSNAP_SAMPLES void iconPixelsAsImageMagickShowsThem();
    QSNAP_SAMPLES void iconImagesAsNetpbmShowsThem_data();
    QSNAP_SAMPLES void iconImagesAsNetpbmShowsThem();
    void damagedIconImageShowsNothing();
    void loadOutcomes_data();
    void loadOutcomes();

private:
    // Shared by the tests and removed with the object. The rows of a test reuse names such as
    // saved.bmp, each overwriting the file of the row before.
    QTemporaryDir dir_;
};

// Qt Test calls this before each test function and each of its data rows; when the check fails,
// that test does not run.
void TestPictureFiles::init()
{
    QVERIFY(dir_.isValid());
}

void TestPictureFiles::goodBitmapsDecodeAsImageMagickDoes_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &path : samples(QStringLiteral("bmpsuite/g"), QStringLiteral("*.bmp")))
        QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
}

void TestPictureFiles::goodBitmapsDecodeAsImageMagickDoes()
{
    QFETCH(QString, path);
    if (!test::haveTool(QStringLiteral("convert")))
        QSKIP("ImageMagick not installed");
    TPicture picture;
    picture.LoadFromFile(path);
    const QImage reference = test::imageMagickImage(path);
    QVERIFY(!reference.isNull());
    // No tolerance is passed, so every channel has to match exactly.
    QCOMPARE(test::firstDifference(picture.image(), reference), QString());
}

void TestPictureFiles::everyLoadableBitmapSavesAndLoadsTheSame_data()
{
    QTest::addColumn<QString>("path");
    // The table is built by trying each file first, so refused files get no row and a file that
    // stops loading drops out silently instead of failing. The folder is part of the row's name
    // because two folders may hold files of the same name.
    for (const QString &folder : {QStringLiteral("bmpsuite/g"), QStringLiteral("bmpsuite/q"), QStringLiteral("bmpsuite/b")})
        for (const QString &path : samples(folder, QStringLiteral("*.bmp")))
            if (bitmapLoads(path))
                QTest::newRow(qPrintable(folder + u'/' + QFileInfo(path).fileName())) << path;
}

// Compares the two bitmaps in memory and not the two files, so the saved file may be laid out
// differently from the sample as long as it loads to the same bitmap.
void TestPictureFiles::everyLoadableBitmapSavesAndLoadsTheSame()
{
    QFETCH(QString, path);
    TPicture first;
    first.LoadFromFile(path);
    const QString saved = dir_.filePath(QStringLiteral("saved.bmp"));
    first.SaveToFile(saved);
    TPicture second;
    second.LoadFromFile(saved);
    QCOMPARE(QString::fromStdString(codec::test::differenceBetween(bitmapOf(first), bitmapOf(second))), QString());
}

void TestPictureFiles::savedBitmapsReadTheSameElsewhere_data()
{
    goodBitmapsDecodeAsImageMagickDoes_data();
}

void TestPictureFiles::savedBitmapsReadTheSameElsewhere()
{
    QFETCH(QString, path);
    if (!test::haveTool(QStringLiteral("convert")) || !test::haveTool(QStringLiteral("bmptopnm")))
        QSKIP("ImageMagick or netpbm not installed");
    TPicture picture;
    picture.LoadFromFile(path);
    const QString saved = dir_.filePath(QStringLiteral("saved.bmp"));
    picture.SaveToFile(saved);

    // ImageMagick reads both files, so this compares its view of the sample with its view of our
    // copy; our own decoder has no say in the result.
    const QImage original = test::imageMagickImage(path);
    QCOMPARE(test::firstDifference(test::imageMagickImage(saved), original), QString());
    // netpbm does not read every header kind; where it reads the original it must agree.
    const QImage netpbmOriginal = test::netpbmImage(path);
    const QImage netpbmSaved = test::netpbmImage(saved);
    // Three cases. If netpbm reads the sample, it must see the same in our copy. If it reads just
    // the copy, ImageMagick's view of the sample stands in, as RGB32 because that is what
    // netpbmImage() returns. If it reads neither, ImageMagick's check above is all there is.
    if (!netpbmOriginal.isNull())
        QCOMPARE(test::firstDifference(netpbmSaved, netpbmOriginal), QString());
    else if (!netpbmSaved.isNull())
        QCOMPARE(test::firstDifference(netpbmSaved, original.convertToFormat(QImage::Format_RGB32)), QString());
}

void TestPictureFiles::aGrabIsReadOpaqueElsewhere()
{
    if (!test::haveTool(QStringLiteral("convert")) || !test::haveTool(QStringLiteral("bmptopnm")))
        QSKIP("ImageMagick or netpbm not installed");
    QImage screen(31, 7, QImage::Format_RGB32);
    // Red follows x and green follows y, so a mirrored or transposed picture would show as a
    // difference. The channels stay in range: 30 * 8 is 240, 6 * 36 is 216 and 30 * 6 is 180.
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            screen.setPixel(x, y, qRgb(x * 8, y * 36, (x * y) % 256));
    TPicture picture;
    picture.Assign(screenBitmapFromImage(screen));
    const QString saved = dir_.filePath(QStringLiteral("grab.bmp"));
    picture.SaveToFile(saved);
    QCOMPARE(test::firstDifference(test::imageMagickImage(saved), screen), QString());
    QCOMPARE(test::firstDifference(test::netpbmImage(saved), screen), QString());
}

void TestPictureFiles::iconsSaveByteForByte_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &path : samples(QStringLiteral("ico"), QStringLiteral("*.ico")))
        QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
}

void TestPictureFiles::iconsSaveByteForByte()
{
    QFETCH(QString, path);
    TPicture picture;
    picture.LoadFromFile(path);
    // Saved under another name and extension, the icon stays the icon file it was.
    const QString saved = dir_.filePath(QStringLiteral("copy.bmp"));
    picture.SaveToFile(saved);
    // The whole file is compared, so an icon that was decoded and encoded again, with the same
    // pixels but other bytes, would fail.
    QCOMPARE(fileBytes(saved), fileBytes(path));
}

void TestPictureFiles::iconsShowAt32By32_data()
{
    iconsSaveByteForByte_data();
}

// Holds for all the sample icons, whatever sizes their images have; iconImagesAsNetpbmShowsThem
// therefore goes around TPicture to reach other sizes.
void TestPictureFiles::iconsShowAt32By32()
{
    QFETCH(QString, path);
    TPicture picture;
    picture.LoadFromFile(path);
    QCOMPARE(picture.Width(), 32);
    QCOMPARE(picture.image().size(), QSize(32, 32));
    QVERIFY(picture.image().hasAlphaChannel());
}

void TestPictureFiles::iconPixelsAsImageMagickShowsThem_data()
{
    QTest::addColumn<QString>("file");
    // Icons holding one 32 x 32 image, so that no scaling comes between.
    for (const char *file : {"bmp-24bpp-mask.ico", "bmp-32bpp-alpha.ico", "png-32bpp-alpha.ico"})
        QTest::newRow(file) << QString::fromLatin1(file);
}

void TestPictureFiles::iconPixelsAsImageMagickShowsThem()
{
    QFETCH(QString, file);
    if (!test::haveTool(QStringLiteral("convert")))
        QSKIP("ImageMagick not installed");
    const QString path = samplesDir() + QStringLiteral("/ico/") + file;
    TPicture picture;
    picture.LoadFromFile(path);
    // Premultiplied, a fully transparent pixel is 0 whatever colour the file keeps under it, so
    // colours nobody sees do not count as a difference.
    const QImage reference = test::imageMagickImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(test::firstDifference(picture.image(), reference), QString());
}

void TestPictureFiles::iconImagesAsNetpbmShowsThem_data()
{
    QTest::addColumn<QString>("file");
    // The size asked of iconImage(), which has to be the image's real size, not always the one in
    // the icon's directory.
    QTest::addColumn<int>("side");
    // Square bitmap images, drawn at their own size so that no scaling comes between.
    QTest::newRow("24 bits with mask") << "bmp-24bpp-mask.ico" << 32;
    QTest::newRow("32 bits with alpha") << "bmp-32bpp-alpha.ico" << 32;
    QTest::newRow("8 bits") << "hopper.ico" << 16;
    QTest::newRow("1 bit with mask") << "hopper_mask.ico" << 16;
    QTest::newRow("directory size wrong") << "hopper_unexpected.ico" << 16;
    QTest::newRow("mask cut short") << "truncated_mask_32bpp.ico" << 64;
}

void TestPictureFiles::iconImagesAsNetpbmShowsThem()
{
    QFETCH(QString, file);
    QFETCH(int, side);
    if (!test::haveTool(QStringLiteral("winicontopam")))
        QSKIP("netpbm not installed");
    const QString path = samplesDir() + QStringLiteral("/ico/") + file;
    const QByteArray bytes = fileBytes(path);
    // Read through the codec so that iconImage() can be asked for `side`: a TPicture shows icons
    // at 32 by 32, which would scale the 16 and 64 pixel images before the comparison.
    const codec::Icon icon = codec::readIcon({reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())});
    const QImage reference = test::netpbmIconImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Converting a null image gives a null image, so a failed netpbm run is still caught here,
    // after the conversion.
    QVERIFY(!reference.isNull());
    QCOMPARE(test::firstDifference(iconImage(icon, side), reference), QString());
}

void TestPictureFiles::damagedIconImageShowsNothing()
{
    // A valid header and directory whose one image has an unknown header size.
    QByteArray bytes("\0\0\1\0\1\0" "\x20\x20\0\0\1\0\x20\0" "\x28\0\0\0" "\x16\0\0\0", 22);
    // The directory states 0x28 = 40 bytes at offset 0x16 = 22, and 4 + 36 bytes follow the 22
    // written so far. The image thus lies wholly inside the file, and its header size of 0x63 is
    // the one thing wrong.
    bytes.append(QByteArray("\x63\0\0\0", 4)).append(QByteArray(36, '\0'));
    const QString path = dir_.filePath(QStringLiteral("damaged.ico"));
    writeBytes(path, bytes);
    TPicture picture;
    picture.LoadFromFile(path);
    // Loading succeeds and keeps the icon; the damage shows when the image is asked for, as a null
    // image and not as an exception.
    QVERIFY(picture.HasGraphic());
    QVERIFY(picture.image().isNull());
}

void TestPictureFiles::loadOutcomes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("outcome");
    // An icon file's header alone: reserved 0, type 1 for icons, a count of 0 images. The lengths
    // are given explicitly because the literals contain zero bytes.
    const QByteArray icon("\0\0\1\0\0\0", 6);
    // An empty file is an empty picture when named as a bitmap, but a read error when named as an
    // icon, two rows below.
    QTest::newRow("zero-byte bitmap") << "empty.bmp" << QByteArray() << "empty";
    QTest::newRow("bitmap shorter than its file header") << "short.BMP" << QByteArray("BM\0\0\0\0", 6) << "read error";
    QTest::newRow("zero-byte icon") << "empty.ico" << QByteArray() << "read error";
    // Long enough to be read as a header, but type 2 marks a cursor, so the content is refused and
    // the outcome is not a read error.
    QTest::newRow("cursor named .ico") << "cursor.ico" << QByteArray("\0\0\2\0\0\0", 6) << "invalid";
    // Padded to 22 bytes, more than the 14 of a bitmap's file header, so that it fails for its
    // content and not for its length. The extension decides how the file is read; the icon header
    // inside does not rescue it.
    QTest::newRow("icon named .bmp") << "icon.bmp" << icon + QByteArray(16, '\0') << "invalid";
    // "loads" and not "empty" means that an icon without images still reports a width or height
    // other than 0.
    QTest::newRow("icon without images") << "none.ico" << icon << "loads";
}

void TestPictureFiles::loadOutcomes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, outcome);
    const QString path = dir_.filePath(name);
    writeBytes(path, bytes);
    TPicture picture;
    QString got;
    try {
        picture.LoadFromFile(path);
        // "empty" needs both sides to be 0; one side other than 0 already counts as "loads".
        got = picture.Width() == 0 && picture.Height() == 0 ? QStringLiteral("empty") : QStringLiteral("loads");
    } catch (const EInvalidGraphic &) {
        // An exception of any type but these two leaves the function and fails the row, so a new
        // kind of error cannot pass as one of the known outcomes.
        got = QStringLiteral("invalid");
    } catch (const EReadError &e) {
        // The message is part of the outcome and is compared word for word, so changing its text
        // breaks the read error rows.
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("ストリームからの読み込みエラー"));
        got = QStringLiteral("read error");
    }
    QCOMPARE(got, outcome);
}

QSNAP_TEST_MAIN(TestPictureFiles)
#include "tst_picturefiles.moc"
