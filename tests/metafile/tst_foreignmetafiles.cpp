// Metafiles as other programs write them, each a small file made here, drawn by
// us and by independent renderers: Inkscape (its own EMF and WMF import), and
// emf2svg or libwmf's wmf2svg with rsvg-convert. The comparison is loose (the
// mean difference of the pixels, and neither picture blank): renderers differ in
// antialiasing and line ends; each renderer's verdict is stated beside ours.
#include "DrawnMetafile.h"
#include "MetafileBuilder.h"
#include "TestApplication.h"
#include "codec/Exceptions.h"
#include "codec/PictureCodecs.h"

#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace qsnap;
using namespace qsnap::codec;
using codec::test::EmfBuilder;
using codec::test::WmfBuilder;

Q_DECLARE_METATYPE(std::vector<uint8_t>)

namespace {

// What a renderer makes of a file: our picture, give or take its line ends and
// edges; another picture; or none.
enum Verdict { Close, Differs, Refuses };

// Mean differences of the channels above this are another picture: a line drawn
// or left out moves the mean over 0 to 255 by more than the antialiasing does.
constexpr double kCloseMeanDifference = 8;

constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kGeometric = 0x10000, kUserStyle = 7, kFlatCap = 0x200;

bool runs(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(120'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QImage onWhite(const QImage &image, QSize size)
{
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(QRect(QPoint(), size), image);
    return out;
}

// The file as the renderer draws it at `size`; a null image when it cannot.
QImage rendered(const QString &renderer, const QString &file, QSize size, const QString &work)
{
    const QString png = work + QStringLiteral("/reference.png");
    QFile::remove(png);
    if (renderer == u"inkscape") {
        // Inkscape keeps its preferences in the home folder: give it a private one.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), work);
        process.setProcessEnvironment(environment);
        process.start(renderer, {QStringLiteral("--export-type=png"), QStringLiteral("--export-filename=") + png,
                                 QStringLiteral("--export-width=%1").arg(size.width()),
                                 QStringLiteral("--export-height=%1").arg(size.height()), file});
        if (!process.waitForFinished(120'000) || process.exitCode() != 0)
            return {};
    } else {
        const QString svg = work + QStringLiteral("/reference.svg");
        QFile::remove(svg);
        const QStringList arguments = renderer == u"wmf2svg" ? QStringList{QStringLiteral("-o"), svg, file}
                                                             : QStringList{QStringLiteral("-i"), file, QStringLiteral("-o"), svg};
        if (!runs(renderer, arguments)
            || !runs(QStringLiteral("rsvg-convert"), {QStringLiteral("-w"), QString::number(size.width()), QStringLiteral("-h"),
                                                      QString::number(size.height()), QStringLiteral("-o"), png, svg}))
            return {};
    }
    const QImage image(png);
    return image.isNull() ? image : onWhite(image, size);
}

bool blank(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 200)
                return false;
    return true;
}

// No pen, a white background over the picture (from (0, 0) to `extent` device
// units: libwmf sizes its drawing by what is drawn), then a red brush and the
// case's records. The picture is 96 pixels square unless the case sets its frame.
EmfBuilder emf(uint32_t extent = EmfBuilder::kDeviceSize)
{
    EmfBuilder b;
    b.record(37, {0x80000008}).record(37, {0x80000000}).record(43, {0, 0, extent, extent});
    b.record(39, {1, 0, kRed, 0}).record(37, {1});
    return b;
}

// A thick red line across the middle with the pen `style` of EXTCREATEPEN.
std::vector<uint8_t> emfLine(uint32_t style, std::initializer_list<uint32_t> dashes)
{
    std::vector<uint32_t> fields{2, 0, 0, 0, 0, style, 24, 0, kRed, 0, uint32_t(dashes.size())};
    fields.insert(fields.end(), dashes);
    std::vector<uint8_t> payload;
    for (uint32_t v : fields)
        test::putLe(payload, v, 4);
    return emf().raw(95, payload).record(37, {2}).record(27, {40, 127}).record(54, {214, 127}).bytes();
}

std::vector<uint8_t> wmfLine(int16_t style)
{
    WmfBuilder b;
    b.record(0x02FA, {5, 0, 0, 0, 0}).record(0x012D, {0}).record(0x02FC, {0, 0xFFFF, 0xFF, 0}).record(0x012D, {1});
    b.record(0x041B, {1000, 1000, 0, 0}); // a white background over the picture, without a pen
    return b.record(0x02FA, {style, 120, 0, 0x00FF, 0}).record(0x012D, {2}).record(0x0214, {500, 150})
        .record(0x0213, {500, 850}).record(0x0214, {150, 500}).record(0x0213, {850, 500}).bytes();
}

void writeFile(const QString &path, const std::vector<uint8_t> &bytes)
{
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
}

// A picture of the metafile as our player draws it at `size`, on white.
QImage drawnAt(const Metafile &m, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawMetafile(m, painter, QRectF(QPointF(), QSizeF(size)));
    return image;
}

// Where the red runs along row `y` start: a pixel is red once its green is
// below half, which counts an antialiased edge with the side it leans to.
QList<int> redRunStarts(const QImage &image, int y)
{
    QList<int> starts;
    bool inRun = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool red = qGreen(image.pixel(x, y)) < 128 && qRed(image.pixel(x, y)) > 128;
        if (red && !inRun)
            starts.append(x);
        inRun = red;
    }
    return starts;
}

double meanPeriod(const QList<int> &starts)
{
    return starts.size() < 2 ? 0 : double(starts.back() - starts.front()) / double(starts.size() - 1);
}

QString nameOf(Verdict v)
{
    return v == Close ? QStringLiteral("close") : v == Differs ? QStringLiteral("differs") : QStringLiteral("refuses");
}

} // namespace

Q_DECLARE_METATYPE(Verdict)

class TestForeignMetafiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void drawnAsTheRenderersDrawThem_data();
    void drawnAsTheRenderersDrawThem();
    void emptyFrameSavesAWindowsMetafileLibwmfReads();
    void windowsMetafilesWithoutAPlaceableHeaderStayInvalid_data();
    void windowsMetafilesWithoutAPlaceableHeaderStayInvalid();
    void userStyleStripesKeepTheirPeriodAsWindowsMetafile_data();
    void userStyleStripesKeepTheirPeriodAsWindowsMetafile();

private:
    QTemporaryDir work_;
};

void TestForeignMetafiles::initTestCase()
{
    QVERIFY(work_.isValid());
}

void TestForeignMetafiles::drawnAsTheRenderersDrawThem_data()
{
    QTest::addColumn<std::vector<uint8_t>>("file");
    // The renderer reads the placeable form we write of the file instead of the file.
    QTest::addColumn<bool>("converted");
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<Verdict>("verdict");

    const std::vector<uint8_t> dashed = emfLine(kGeometric | kFlatCap | kUserStyle, {30, 20});
    QTest::newRow("user style dashes, Inkscape") << dashed << false << "inkscape" << Close;
    QTest::newRow("user style dashes, emf2svg") << dashed << false << "emf2svg-conv" << Close;

    const std::vector<uint8_t> flat = wmfLine(kFlatCap);
    QTest::newRow("WMF flat caps, libwmf") << flat << false << "wmf2svg" << Close;
    QTest::newRow("WMF flat caps, Inkscape") << flat << false << "inkscape" << Close;

    EmfBuilder small = emf(50);
    small.frame(0, 0, 503, 503).record(43, {5, 5, 21, 13}).record(42, {23, 9, 47, 41}).record(44, {3, 30, 19, 47, 6, 6});
    QTest::newRow("19 pixels, saved as WMF, libwmf") << small.bytes() << true << "wmf2svg" << Close;

    std::vector<uint8_t> cut = emf().record(43, {0, 0, 127, 127}).record(43, {127, 127, 254, 254}).bytes();
    cut.resize(cut.size() - 32);
    // We play the records that are there; both renderers refuse the file.
    QTest::newRow("cut before its stated total, emf2svg") << cut << false << "emf2svg-conv" << Refuses;
    QTest::newRow("cut before its stated total, Inkscape") << cut << false << "inkscape" << Refuses;

    const std::vector<uint8_t> odd = emf().unpadded(70, {1, 0, 0, 0, 9}).record(43, {0, 0, 127, 127}).bytes();
    QTest::newRow("record size not a multiple of 4, emf2svg") << odd << false << "emf2svg-conv" << Close;
    QTest::newRow("record size not a multiple of 4, Inkscape") << odd << false << "inkscape" << Close;

    const std::vector<uint8_t> noFrame = emf().frame(0, 0, 0, 0).record(43, {0, 0, 127, 127}).bytes();
    QTest::newRow("empty frame, emf2svg") << noFrame << false << "emf2svg-conv" << Close;
    // Inkscape finds no size in the frame and stretches the drawing over the picture.
    QTest::newRow("empty frame, Inkscape") << noFrame << false << "inkscape" << Differs;
}

void TestForeignMetafiles::drawnAsTheRenderersDrawThem()
{
    QFETCH(std::vector<uint8_t>, file);
    QFETCH(bool, converted);
    QFETCH(QString, renderer);
    QFETCH(Verdict, verdict);
    if (QStandardPaths::findExecutable(renderer).isEmpty()
        || (renderer != u"inkscape" && QStandardPaths::findExecutable(QStringLiteral("rsvg-convert")).isEmpty()))
        QSKIP(qPrintable(renderer + QStringLiteral(" or rsvg-convert not installed")));
    const Metafile m = readMetafile(file);
    const QImage mine = test::drawnOnWhite(m);
    QVERIFY(!blank(mine));

    std::vector<uint8_t> given = file;
    if (converted) {
        VectorSink placeable;
        writeMetafile(m, true, placeable);
        given = placeable.buffer;
    }
    const bool enhanced = !converted && m.kind == Metafile::Kind::Enhanced;
    const QString path = work_.filePath(enhanced ? QStringLiteral("given.emf") : QStringLiteral("given.wmf"));
    writeFile(path, given);

    const QImage theirs = rendered(renderer, path, mine.size(), work_.path());
    const double mean = theirs.isNull() ? -1 : test::meanDifference(mine, theirs);
    const Verdict got = theirs.isNull() || blank(theirs) ? Refuses : mean < kCloseMeanDifference ? Close : Differs;
    qInfo("%s: mean difference %.2f", qPrintable(renderer), mean);
    QVERIFY2(got == verdict, qPrintable(QStringLiteral("%1 (mean difference %2)").arg(nameOf(got)).arg(mean)));
}

// An enhanced metafile with an empty frame used to be a picture of 0 by 0 whose
// placeable form libwmf could not read; its bounds now give it its size.
void TestForeignMetafiles::emptyFrameSavesAWindowsMetafileLibwmfReads()
{
    if (QStandardPaths::findExecutable(QStringLiteral("wmf2svg")).isEmpty())
        QSKIP("wmf2svg not installed");
    const Metafile m = readMetafile(emf().frame(0, 0, 0, 0).record(43, {0, 0, 127, 127}).bytes());
    QCOMPARE(QSize(m.width, m.height), QSize(96, 96));
    VectorSink placeable;
    writeMetafile(m, true, placeable);
    const QString path = work_.filePath(QStringLiteral("noframe.wmf"));
    writeFile(path, placeable.buffer);
    QVERIFY(runs(QStringLiteral("wmf2svg"), {QStringLiteral("-o"), work_.filePath(QStringLiteral("noframe.svg")), path}));
}

void TestForeignMetafiles::windowsMetafilesWithoutAPlaceableHeaderStayInvalid_data()
{
    QTest::addColumn<std::vector<uint8_t>>("file");
    QTest::addColumn<bool>("libwmfReadsIt");
    const std::vector<uint8_t> placeable = wmfLine(kFlatCap);
    QTest::newRow("no placeable header") << std::vector<uint8_t>(placeable.begin() + 22, placeable.end()) << true;
    std::vector<uint8_t> badSum = placeable;
    badSum[20] ^= 0x55;
    QTest::newRow("wrong checksum") << badSum << true;
}

// The form we open is the placeable one, checksum and all, although libwmf reads
// these files: a metafile without the header has no size to be shown at.
void TestForeignMetafiles::windowsMetafilesWithoutAPlaceableHeaderStayInvalid()
{
    QFETCH(std::vector<uint8_t>, file);
    QFETCH(bool, libwmfReadsIt);
    QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, readMetafile(file));
    if (QStandardPaths::findExecutable(QStringLiteral("wmf2svg")).isEmpty())
        QSKIP("wmf2svg not installed");
    const QString path = work_.filePath(QStringLiteral("plain.wmf"));
    writeFile(path, file);
    QCOMPARE(runs(QStringLiteral("wmf2svg"), {QStringLiteral("-o"), work_.filePath(QStringLiteral("plain.svg")), path}),
             libwmfReadsIt);
}

void TestForeignMetafiles::userStyleStripesKeepTheirPeriodAsWindowsMetafile_data()
{
    QTest::addColumn<QString>("renderer");
    QTest::newRow("our player") << "ours";
    QTest::newRow("libwmf") << "wmf2svg";
    QTest::newRow("Inkscape") << "inkscape";
}

// A pen 40 device units wide (15 pixels) with user-style dashes and gaps of 8
// units (3 pixels), flat ends, across the middle from 40 to 214 units: 11 fine
// stripes. Saved as a placeable WMF, whose pens have no such pattern, the stripes
// keep their period wherever the file is drawn.
void TestForeignMetafiles::userStyleStripesKeepTheirPeriodAsWindowsMetafile()
{
    QFETCH(QString, renderer);
    if (renderer != u"ours"
        && (QStandardPaths::findExecutable(renderer).isEmpty()
            || (renderer == u"wmf2svg" && QStandardPaths::findExecutable(QStringLiteral("rsvg-convert")).isEmpty())))
        QSKIP(qPrintable(renderer + QStringLiteral(" or rsvg-convert not installed")));
    const Metafile enhanced = readMetafile(emfLine(kGeometric | kFlatCap | kUserStyle, {8, 8}));
    VectorSink placeable;
    writeMetafile(enhanced, true, placeable);
    const Metafile windows = readMetafile(placeable.buffer);
    QCOMPARE(windows.kind, Metafile::Kind::Placeable);

    // Twice the shown size, so that each 3-pixel stripe is 6 pixels wide.
    const QSize size(2 * enhanced.width, 2 * enhanced.height);
    const double expectedPeriod = 16.0 * size.width() / EmfBuilder::kDeviceSize;
    const int row = size.height() / 2;
    const QList<int> original = redRunStarts(drawnAt(enhanced, size), row);
    QCOMPARE(original.size(), 11);
    QVERIFY2(qAbs(meanPeriod(original) - expectedPeriod) < 0.5, qPrintable(QString::number(meanPeriod(original))));

    QImage image;
    if (renderer == u"ours") {
        image = drawnAt(windows, size);
    } else {
        const QString path = work_.filePath(QStringLiteral("stripes.wmf"));
        writeFile(path, placeable.buffer);
        image = rendered(renderer, path, size, work_.path());
        QVERIFY2(!image.isNull(), qPrintable(renderer + QStringLiteral(" drew nothing")));
    }
    const QList<int> starts = redRunStarts(image, row);
    qInfo("%s: %lld stripes, period %.2f pixels (expected %.2f)", qPrintable(renderer), qlonglong(starts.size()),
          meanPeriod(starts), expectedPeriod);
    QCOMPARE(starts.size(), original.size());
    QVERIFY(qAbs(meanPeriod(starts) - expectedPeriod) < 0.5);
    // Each stripe starts where the enhanced form's does, give or take a pixel of antialiasing.
    for (qsizetype i = 0; i < starts.size(); ++i)
        QVERIFY2(qAbs(starts[i] - original[i]) <= 1, qPrintable(QStringLiteral("stripe %1 at %2, not %3")
                                                                    .arg(i).arg(starts[i]).arg(original[i])));
}

QSNAP_TEST_MAIN(TestForeignMetafiles)
#include "tst_foreignmetafiles.moc"
