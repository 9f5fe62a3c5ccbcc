// The preview pane of the picture dialogs and its "プレビュー" window.
#include "PictureDialogDriver.h"
#include "ModalDriver.h"
#include "PictureDialogs.h"
#include "PictureFilter.h"
#include "TestApplication.h"
#include "widgets/PicturePreview.h"
#include "widgets/PreviewWindow.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace qsnap;
using namespace qsnap::test;

namespace {

QLabel *captionOf(PicturePreview *pane)
{
    return pane->findChild<QLabel *>(QStringLiteral("caption"));
}

PictureArea *areaOf(PicturePreview *pane)
{
    return pane->findChild<PictureArea *>();
}

QToolButton *buttonOf(PicturePreview *pane)
{
    return pane->findChild<QToolButton *>(QStringLiteral("previewButton"));
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class PicturePreviewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void showsNothingForWhatDoesNotLoad_data();
    void showsNothingForWhatDoesNotLoad();

private:
    QTemporaryDir dir_;
};

void PicturePreviewTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    write(dir_.filePath(QStringLiteral("garbage.bmp")), "this is no bitmap at all");
    write(dir_.filePath(QStringLiteral("text.txt")), "hello");
    write(dir_.filePath(QStringLiteral("short.ico")), QByteArray("\0\0", 2));
}

void PicturePreviewTest::showsNothingForWhatDoesNotLoad_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << "missing.bmp";
    QTest::newRow("not a bitmap") << "garbage.bmp";
    QTest::newRow("unknown extension") << "text.txt";
    QTest::newRow("truncated icon") << "short.ico";
    QTest::newRow("a folder") << ".";
    QTest::newRow("no path") << "";
}

void PicturePreviewTest::showsNothingForWhatDoesNotLoad()
{
    QFETCH(QString, name);
    PicturePreview pane;
    pane.showFile(name.isEmpty() ? QString() : dir_.filePath(name));
    QCOMPARE(captionOf(&pane)->text(), QStringLiteral("画像:"));
    QCOMPARE(areaOf(&pane)->text(), QStringLiteral("(なし)"));
    QVERIFY(!buttonOf(&pane)->isEnabled());
    QVERIFY(!pane.picture().HasGraphic());
}

QSNAP_TEST_MAIN(PicturePreviewTest)
#include "PicturePreviewTest.moc"
