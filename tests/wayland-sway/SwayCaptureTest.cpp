// q_snap's forms on a real sway, in this process as a native Wayland client: armed
// from the toolbar, completed by a real press on another program's window through
// slurp, saved through the save dialog that auto-save opens, and the file compared
// with what grim reads of the same window.
#include "Application.h"
#include "Childwin.h"
#include "Forms.h"
#include "MainForm.h"
#include "ModalDriver.h"
#include "PictureDialogDriver.h"
#include "SwaySession.h"
#include "TestApplication.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace qsnap::test;

namespace {

// Whether sway shows a window of this process.
bool swayShowsOurs()
{
    const QByteArray tree = runTool(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"),
                                                                 QStringLiteral("get_tree")})
                                .value_or(QByteArray());
    return tree.contains("\"pid\": " + QByteArray::number(QCoreApplication::applicationPid()) + ",");
}

// The picture file as ImageMagick reads it: rows of R, G, B.
std::optional<QByteArray> readWithImageMagick(const QString &path)
{
    return runTool(QStringLiteral("convert"), {path, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgb:-")});
}

} // namespace

class SwayCaptureTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<Pointer> pointer;
    std::unique_ptr<SampleWindow> sample;
    QPoint bare;
    QPoint parking;
    uint32_t bareColour = 0;

    // Arms a capture from the toolbar and waits until q_snap has left the screen and
    // slurp's overlay dims the bare desktop (the pointer rests on the sample window,
    // whose box slurp then leaves clear).
    void arm()
    {
        pointer->moveTo(sample->place().client.center());
        QTest::mouseClick(MainForm->ToolButton1, Qt::LeftButton);
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("1"));
        QVERIFY(!MainForm->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!swayShowsOurs(), 5000);
        QVERIFY2(waitForPixelChange(bare, bareColour), "slurp's overlay did not come up");
    }

    // Presses at `point`, answers the save dialog with `path` and waits for the file.
    void pressAndSave(QPoint point, const QString &path)
    {
        FileDialogSeen seen;
        typeIntoNextFileDialog(path, true, &seen);
        pointer->click(point);
        // The compositor draws the cursor into what grim reads: away from the window.
        pointer->moveTo(parking);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), 10000);
        QVERIFY(seen.found);
        QTRY_VERIFY_WITH_TIMEOUT(MainForm->isVisible(), 5000);
        QCOMPARE(MainForm->Label1->text(), QStringLiteral("0"));
    }

private slots:
    void initTestCase()
    {
        pointer = std::make_unique<Pointer>();
        QVERIFY2(pointer->ready(), "no virtual pointer");
        const QRect layout = swayLayout();
        sample = std::make_unique<SampleWindow>(QStringLiteral("Gamma"), QSize(200, 120), layout.topLeft() + QPoint(60, 60));
        QVERIFY(sample->shown());
        bare = layout.bottomRight() - QPoint(10, 10);
        parking = layout.bottomLeft() + QPoint(3, -3);
        bareColour = grimPixel(bare).value_or(0);
        CreateForms();
        MainForm->show();
        QTRY_VERIFY_WITH_TIMEOUT(swayShowsOurs(), 5000);
        // Every grab then opens the save dialog by itself.
        MainForm->ToolButton2->click();
        QCOMPARE(MainForm->ToolButton2->ImageIndex(), 2);
    }

    void cleanupTestCase()
    {
        forgetPendingModalActions();
        DestroyForms();
        sample.reset();
        pointer.reset();
    }

    void captureSavedThroughDialog_data()
    {
        QTest::addColumn<bool>("onTitleBar");
        QTest::newRow("title bar") << true;
        QTest::newRow("inside") << false;
    }

    void captureSavedThroughDialog()
    {
        QFETCH(bool, onTitleBar);
        const int children = MainForm->MDIChildCount();
        arm();
        const SwayWindow window = sample->place();
        const QPoint point = onTitleBar ? QPoint(window.frame.center().x(), window.frame.top() + 4)
                                        : window.client.center();
        const QString path = dir.filePath(QStringLiteral("capture-%1.bmp").arg(QTest::currentDataTag()).replace(u' ', u'-'));
        pressAndSave(point, path);

        QCOMPARE(MainForm->MDIChildCount(), children + 1);
        const QRect rect = onTitleBar ? window.frame : window.client;
        const double scale = swayScale();
        TMDIChild *child = MainForm->ActiveMDIChild();
        QVERIFY(child);
        QCOMPARE(child->windowTitle(), path);
        QCOMPARE(QSize(child->Image1->Picture().Width(), child->Image1->Picture().Height()), rect.size() * scale);
        const std::optional<QByteArray> saved = readWithImageMagick(path);
        const std::optional<QByteArray> reference = grimRgb(rect);
        QVERIFY(saved && reference);
        QVERIFY2(*saved == *reference, "the saved picture differs from grim's view of the window");
    }

    // Nothing under the press: the capture window is empty and saves an empty file.
    void pressOnBareDesktop()
    {
        arm();
        const QString path = dir.filePath(QStringLiteral("nothing.bmp"));
        pressAndSave(bare, path);
        QCOMPARE(QFileInfo(path).size(), 0);
        QCOMPARE(MainForm->ActiveMDIChild()->Image1->Picture().Width(), 0);
    }

    // A pick that cannot start brings q_snap back and says why.
    void refusedPickRestoresAndReports()
    {
        QTemporaryDir bin;
        QVERIFY(QFile::link(QStandardPaths::findExecutable(QStringLiteral("grim")), bin.filePath(QStringLiteral("grim"))));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
        MessageBoxSeen seen;
        answerMessageBox(&seen);
        QTest::mouseClick(MainForm->ToolButton1, Qt::LeftButton);
        qputenv("PATH", path);
        QCOMPARE(seen.text, QStringLiteral("slurp が見つからないため、ウィンドウを選べません。slurp をインストールしてください."));
        QCOMPARE(seen.icon, int(QMessageBox::Critical));
        QVERIFY(MainForm->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(swayShowsOurs(), 5000);
    }

    // A pick that breaks off after it started (here slurp ends with an error of its
    // own) also brings q_snap back and says why.
    void failedPickRestoresAndReports()
    {
        QTemporaryDir bin;
        QFile slurp(bin.filePath(QStringLiteral("slurp")));
        QVERIFY(slurp.open(QIODevice::WriteOnly));
        slurp.write("#!/bin/sh\necho \"compositor doesn't support zwlr_layer_shell_v1\" >&2\nexit 1\n");
        slurp.close();
        QVERIFY(slurp.setPermissions(slurp.permissions() | QFileDevice::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        MessageBoxSeen seen;
        answerMessageBox(&seen);
        QTest::mouseClick(MainForm->ToolButton1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!seen.text.isEmpty(), 5000);
        qputenv("PATH", path);
        QCOMPARE(seen.text,
                 QStringLiteral("slurp でウィンドウを選べませんでした: compositor doesn't support zwlr_layer_shell_v1."));
        QCOMPARE(seen.icon, int(QMessageBox::Critical));
        QTRY_VERIFY_WITH_TIMEOUT(MainForm->isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(swayShowsOurs(), 5000);
    }
};

QSNAP_TEST_MAIN(SwayCaptureTest)
#include "SwayCaptureTest.moc"
