// The sample metafiles: drawn like independent renderers draw them, written in
// forms libwmf reads, and saved by TPicture in the form their name and kind ask for.
#include "SampleFiles.h"
#include "TestApplication.h"
#include "codec/PictureCodecs.h"
#include "picture/Picture.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

using namespace qsnap;
using qsnap::test::samplesDir;

namespace {

// An unreadable file gives the same empty array as an empty one, so a failed save shows up in the
// caller's checks of the first bytes, not as an error here.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}


// The share of pixels that are not near white.
double inkCoverage(const QImage &image)
{
    // 64 bits, like the widened product below, so that the pixel count of a large image can't
    // overflow int.
    qint64 ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 230)
                ++ink;
    // A null image divides 0 by 0 and gives NaN, for which a test such as `> 0` is false, so a
    // picture without a bitmap can't pass for one that draws.
    return double(ink) / (qint64(image.width()) * image.height());
}

// Runs a tool and returns whether it exited with 0 and wrote nothing to stderr.
bool runsCleanly(const QString &program, const QStringList &arguments, QString *errors = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // False both when the tool can't be started and when it runs longer than 60 seconds; `errors`
    // is then left untouched.
    if (!process.waitForFinished(60000))
        return false;
    // Trimmed, so a lone line break on stderr still counts as silence.
    const QString stderrText = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // Handed out before the verdict, so the caller can show the text of a run that failed.
    if (errors)
        *errors = stderrText;
    // The exit code means something only after a normal exit, hence the status is tested as well.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && stderrText.isEmpty();
}

} // namespace

// A macro, as QSKIP returns only from the function it is written in.
#define SKIP_WITHOUT_TOOL(tool)                                                                    \
    do {                                                                                           \
        if (QStandardPaths::findExecutable(tool).isEmpty())                                        \
            QSKIP(qPrintable(QString("%1 is not installed").arg(tool)));                           \
    } while (false)

// Qt Test runs each test slot once for every row of the slot with the same name and `_data` added.
// The rows share one temporary directory, so a file name used by two rows refers to the same file.
class TestMetafileCorpus : public QObject {
    Q_OBJECT

private slots:
    QSNAP_SAMPLES void drawsLikeReferenceRenderer_data();
    QSNAP_SAMPLES void drawsLikeReferenceRenderer();
    QSNAP_SAMPLES void writtenPlaceableReadByLibwmf_data();
    QSNAP_SAMPLES void writtenPlaceableReadByLibwmf();
    QSNAP_SAMPLES void savedByName_data();
    QSNAP_SAMPLES void savedByName();

private:
    // Lives as long as the test object, so what one row writes is still there when the next row
    // runs.
    QTemporaryDir temp_;
};

void TestMetafileCorpus::drawsLikeReferenceRenderer_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("tool");
    // Left out: test-030.emf draws nothing; emf2svg fills the stroked, clipped arrow
    // of test-186.emf; libwmf refuses test_libuemf_ref.wmf and takes long on cell.wmf.
    for (const char *name : {"drawing.emf", "test-001.emf", "test-092.emf", "test-125.emf", "test-166.emf",
                             "test-184.emf", "test_libuemf_ref.emf", "test_mm_anisotropic_ref.emf",
                             "test_mm_himetric_ref.emf", "test_mm_text_ref.emf"})
        QTest::newRow(name) << QString("emf/") + name << "emf2svg-conv";
    for (const char *name : {"2doorvan.wmf", "arrow01.wmf", "drawing.wmf", "fjftest.wmf", "formula1.wmf",
                             "fulltest.wmf"})
        QTest::newRow(name) << QString("wmf/") + name << "wmf2svg";
}

void TestMetafileCorpus::drawsLikeReferenceRenderer()
{
    QFETCH(QString, file);
    QFETCH(QString, tool);
    // Within a row, QSKIP skips that row only: with just one of the two tools installed, the rows
    // of that tool still run.
    SKIP_WITHOUT_TOOL(tool);
    const QString path = samplesDir() + "/" + file;
    TPicture picture;
    picture.LoadFromFile(path);
    const double ours = inkCoverage(picture.bitmapForm());

    // The full file name is kept, as drawing.emf and drawing.wmf are both among the rows and would
    // otherwise share one SVG.
    const QString svg = temp_.filePath(QFileInfo(file).fileName() + ".svg");
    // The two tools take their arguments differently: wmf2svg wants the input last, emf2svg-conv
    // wants it after -i.
    const QStringList arguments = tool == "wmf2svg" ? QStringList{"-o", svg, path} : QStringList{"-i", path, "-o", svg};
    QVERIFY(runsCleanly(tool, arguments));
    QSvgRenderer renderer(svg);
    QVERIFY(renderer.isValid());
    // The reference gets the picture's own size, so both shares of ink refer to the same number of
    // pixels.
    QImage reference(picture.Width(), picture.Height(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and what the SVG leaves unpainted has to count as
    // paper, not ink.
    reference.fill(Qt::white);
    QPainter painter(&reference);
    renderer.render(&painter);
    // Painting has to be finished before the pixels are read.
    painter.end();
    const double theirs = inkCoverage(reference);

    qInfo("%s: ink %.4f, reference %.4f", qPrintable(file), ours, theirs);
    // Needed beside the range below: with a reference share under 0.01 the lower bound drops below
    // zero and an empty drawing would fit. A reference of 0.10 admits shares between 0.045 and
    // 0.205.
    QVERIFY2(ours > 0, "draws something");
    // Coarse: renderers differ in line widths, fonts and where the frame cuts.
    QVERIFY2(ours > theirs * 0.5 - 0.005 && ours < theirs * 2 + 0.005,
             qPrintable(QString("ink %1 against %2").arg(ours).arg(theirs)));
}

void TestMetafileCorpus::writtenPlaceableReadByLibwmf_data()
{
    QTest::addColumn<QString>("file");
    for (const QString folder : {"emf", "wmf"}) {
        for (const QFileInfo &info : QDir(samplesDir() + "/" + folder).entryInfoList({"*.emf", "*.wmf"}, QDir::Files)) {
            // Left out: the files we refuse; test_libuemf_ref.wmf, whose records libwmf
            // refuses in the original too; test-030.emf, which draws nothing, and libwmf
            // takes its bounding box from what is drawn.
            if (info.fileName().startsWith("bad_corrupted_2014-12-02-215338") || info.fileName() == "text.wmf"
                || info.fileName().startsWith("p00000") || info.fileName() == "test_libuemf_ref.wmf"
                || info.fileName() == "test-030.emf")
                continue;
            // The column holds the whole path here, not one relative to the samples directory as
            // in the other tests.
            QTest::newRow(qPrintable(info.fileName())) << info.filePath();
        }
    }
}

void TestMetafileCorpus::writtenPlaceableReadByLibwmf()
{
    QFETCH(QString, file);
    SKIP_WITHOUT_TOOL("wmf2svg");
    TPicture picture;
    picture.LoadFromFile(file);
    // drawing.emf and drawing.wmf both become drawing-written.wmf; the later row replaces the
    // file, and each row reads back only what it has just saved.
    const QString written = temp_.filePath(QFileInfo(file).completeBaseName() + "-written.wmf");
    picture.SaveToFile(written);
    const QByteArray bytes = readAll(written);
    // The key that opens a placeable header, low byte first.
    QVERIFY(bytes.startsWith(QByteArray::fromHex("d7cdc69a")));
    QString errors;
    QVERIFY2(runsCleanly("wmf2svg", {"-o", temp_.filePath("out.svg"), written}, &errors), qPrintable(errors));

    TPicture again;
    again.LoadFromFile(written);
    // One pixel of slack, as the size passes through the units of the written header and back.
    QVERIFY(qAbs(again.Width() - picture.Width()) <= 1 && qAbs(again.Height() - picture.Height()) <= 1);
    // A source that draws nothing may stay empty; one that draws must not lose everything in the
    // conversion.
    QVERIFY2(inkCoverage(again.bitmapForm()) > 0 || inkCoverage(picture.bitmapForm()) == 0, "still draws");
}

void TestMetafileCorpus::savedByName_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("sameBytes");
    QTest::addColumn<bool>("placeable");
    // An enhanced picture is converted only under a .wmf name, in either case of letters; under
    // .emf or .bmp its bytes go out unchanged.
    QTest::newRow("enhanced as .emf") << "emf/test-166.emf" << "a.emf" << true << false;
    QTest::newRow("enhanced as .bmp") << "emf/test-166.emf" << "a.bmp" << true << false;
    QTest::newRow("enhanced as .wmf") << "emf/test-166.emf" << "a.wmf" << false << true;
    QTest::newRow("enhanced as .WMF") << "emf/test-166.emf" << "a.WMF" << false << true;
    // A placeable picture stays placeable under either name; .emf does not turn it into an
    // enhanced one.
    QTest::newRow("placeable as .wmf") << "wmf/fjftest.wmf" << "b.wmf" << false << true;
    QTest::newRow("placeable as .emf") << "wmf/fjftest.wmf" << "b.emf" << false << true;
    QTest::newRow("placeable, header already as written") << "wmf/formula1.wmf" << "c.emf" << false << true;
}

void TestMetafileCorpus::savedByName()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, sameBytes);
    QFETCH(bool, placeable);
    const QString path = samplesDir() + "/" + source;
    TPicture picture;
    picture.LoadFromFile(path);
    const QString written = temp_.filePath(target);
    picture.SaveToFile(written);
    const QByteArray original = readAll(path), bytes = readAll(written);
    // Checked in both directions: a row with `sameBytes` false fails if the file comes out
    // identical.
    QCOMPARE(bytes == original, sameBytes);
    QCOMPARE(bytes.startsWith(QByteArray::fromHex("d7cdc69a")), placeable);
    // The placeable header takes 22 bytes; the records behind it must come through unchanged.
    // Enhanced sources are left out, as their records are rewritten.
    if (placeable && original.startsWith(QByteArray::fromHex("d7cdc69a")))
        QCOMPARE(bytes.mid(22), original.mid(22));
    // Saved under a name of the other kind, it still opens as what it is.
    const QString reopened = temp_.filePath("reopened." + QString(placeable ? "emf" : "wmf"));
    // QFile::copy refuses to overwrite, and an earlier row may have left a file of this name. On
    // the first use there is nothing to remove, so the result is ignored.
    QFile::remove(reopened);
    QVERIFY(QFile::copy(written, reopened));
    TPicture again;
    again.LoadFromFile(reopened);
    // `picture` came from the source, so for converted rows this also compares the width across
    // the conversion.
    QCOMPARE(again.Width(), picture.Width());
}

QSNAP_TEST_MAIN(TestMetafileCorpus)
#include "tst_metafilecorpus.moc"
