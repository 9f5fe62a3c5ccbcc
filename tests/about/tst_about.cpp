// The About box on the offscreen platform: its content, how it closes, where it
// shows, and that the rest of q_snap waits while it is up.
#include "BuildSettings.h"
#include "ModalDriver.h"
#include "ScriptedDesktop.h"
#include "TestApplication.h"
#include "app/AboutBox.h"
#include "app/Forms.h"
#include "app/MainForm.h"

#include <QRawFont>
#include <QScreen>

using qsnap::test::whenModal;

namespace {

// Shows `box` modally, runs `whileShown` on it once it is up, and returns ShowModal's
// result. `whileShown` must end the modal display.
int showModal(TAboutBox &box, std::function<void(TAboutBox &)> whileShown)
{
    whenModal([&](QWidget *modal) {
        QCOMPARE(modal, &box);
        whileShown(box);
    });
    return box.ShowModal();
}

} // namespace

class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    void texts_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("product name") << "ProductName" << "q_snap" << QPoint(88, 16);
        QTest::newRow("version") << "Version" << "Version 1.0" << QPoint(88, 34);
        QTest::newRow("author") << "Label1" << QStringLiteral("作者；") + QString::fromUtf8(QSNAP_AUTHOR) << QPoint(8, 72);
        QTest::newRow("e-mail") << "Label2" << QStringLiteral("E-Mail: ") + QString::fromUtf8(QSNAP_EMAIL) << QPoint(8, 96);
        QTest::newRow("home page") << "Label3" << QStringLiteral("HP:") + QString::fromUtf8(QSNAP_HOMEPAGE) << QPoint(8, 112);
    }

    void texts()
    {
        QFETCH(QString, member);
        QFETCH(QString, text);
        QFETCH(QPoint, position);
        TAboutBox box;
        auto *label = box.findChild<QLabel *>(member);
        QVERIFY(label);
        QCOMPARE(label->parentWidget(), box.Panel1);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->pos(), position);
        // The label is as wide as its text, which is never cut.
        QVERIFY(label->width() >= QFontMetrics(label->font()).horizontalAdvance(text));
    }

    void frame()
    {
        TAboutBox box;
        QCOMPARE(box.windowTitle(), QStringLiteral("バージョン情報"));
        QCOMPARE(box.size(), QSize(298, 218));
        QCOMPARE(box.minimumSize(), box.maximumSize());
        const Qt::WindowFlags flags = box.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        const QImage appIcon = ApplicationIcon().pixmap(32, 32).toImage();
        QVERIFY(!appIcon.isNull());
        QCOMPARE(box.windowIcon().pixmap(32, 32).toImage(), appIcon);

        QCOMPARE(box.Panel1->geometry(), QRect(8, 8, 281, 161));
        QCOMPARE(box.Panel1->frameShadow(), QFrame::Sunken);
        QCOMPARE(box.ProgramIcon->geometry(), QRect(8, 8, 65, 57));
        QCOMPARE(box.ProgramIcon->pixmap().toImage(), appIcon);
        QCOMPARE(box.ProgramIcon->alignment(), Qt::AlignLeft | Qt::AlignTop);
        QCOMPARE(box.OKButton->geometry(), QRect(120, 178, 65, 33));
        QCOMPARE(box.OKButton->text(), QStringLiteral("OK"));
        QVERIFY(box.OKButton->isDefault());
    }

    void fonts()
    {
        TAboutBox box;
        QCOMPARE(box.font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(box.font().pixelSize(), 11);
        for (QLabel *label : {box.Label1, box.Label2, box.Label3}) {
            QCOMPARE(label->font().family(), QStringLiteral("ＭＳ ゴシック"));
            QCOMPARE(label->font().pixelSize(), 13);
            // The family resolves to a font that has the Japanese of the author line.
            QVERIFY2(QRawFont::fromFont(label->font()).supportsCharacter(U'作'),
                     qPrintable(QFontInfo(label->font()).family()));
        }
    }

    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter") << "Enter" << 1;
        QTest::newRow("Space on OK") << "Space" << 1;
        QTest::newRow("click on OK") << "click" << 1;
        QTest::newRow("close box or Alt+F4") << "close" << 2;
    }

    void closing()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        TAboutBox box;
        bool focused = false;
        const int shown = showModal(box, [&](TAboutBox &up) {
            focused = QTest::qWaitForWindowActive(&up) && QApplication::focusWidget() == up.OKButton;
            if (how == "Enter")
                QTest::keyClick(&up, Qt::Key_Return);
            else if (how == "Space")
                QTest::keyClick(up.OKButton, Qt::Key_Space);
            else if (how == "click")
                QTest::mouseClick(up.OKButton, Qt::LeftButton);
            else
                up.close();
        });
        QVERIFY(focused);
        QCOMPARE(shown, result);
        QVERIFY(!box.isVisible());
    }

    void escapeDoesNotClose()
    {
        TAboutBox box;
        bool stillUp = false;
        const int shown = showModal(box, [&](TAboutBox &up) {
            QTest::keyClick(&up, Qt::Key_Escape);
            QCoreApplication::processEvents();
            stillUp = up.isVisible() && QApplication::activeModalWidget() == &up;
            QTest::keyClick(&up, Qt::Key_Return);
        });
        QVERIFY(stillUp);
        QCOMPARE(shown, 1);
    }

    void placement()
    {
        QWidget mainWindow;
        mainWindow.show();
        TAboutBox box(&mainWindow);
        QPoint first;
        showModal(box, [&](TAboutBox &up) {
            first = up.frameGeometry().topLeft();
            up.move(37, 41);
            up.OKButton->click();
        });
        const QRect screen = mainWindow.screen()->geometry();
        const QSize outer = box.frameGeometry().size();
        QCOMPARE(first, QPoint(screen.x() + (screen.width() - outer.width()) / 2,
                               screen.y() + (screen.height() - outer.height()) / 2));

        QPoint second;
        showModal(box, [&](TAboutBox &up) {
            second = up.frameGeometry().topLeft();
            up.OKButton->click();
        });
        QCOMPARE(second, QPoint(37, 41));
    }

    // Shown by the "バージョン" command; while it is up, the main window takes neither
    // clicks nor menu shortcuts.
    void otherWindowsWait()
    {
        qsnap::test::installScriptedDesktop();
        CreateForms();
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowActive(MainForm));

        // Through the window system, as a user's click comes, which is where input is
        // held back from windows that a modal box blocks.
        const auto clickAutoSave = [] {
            QTest::mouseClick(MainForm->windowHandle(), Qt::LeftButton, {},
                              MainForm->ToolButton2->mapTo(MainForm, MainForm->ToolButton2->rect().center()));
        };
        // Without the box, both reach the main window: the click toggles auto-save,
        // Ctrl+S asks for the missing capture window.
        clickAutoSave();
        QCOMPARE(MainForm->ToolButton2->ImageIndex(), 2);
        qsnap::test::MessageBoxSeen seen;
        qsnap::test::answerMessageBox(&seen);
        QTest::keyClick(MainForm->windowHandle(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(seen.text, QStringLiteral("画像がありません"));

        QWidget *shownBox = nullptr;
        QWidget *modalAfterInput = nullptr;
        whenModal([&](QWidget *modal) {
            shownBox = modal;
            clickAutoSave();
            QTest::keyClick(modal, Qt::Key_S, Qt::ControlModifier);
            QTest::keyClick(MainForm->windowHandle(), Qt::Key_S, Qt::ControlModifier);
            QTest::qWait(100);
            // A message box would have come up over the About box.
            modalAfterInput = QApplication::activeModalWidget();
            AboutBox->OKButton->click();
        });
        MainForm->HelpAbout1Execute(MainForm->N2);
        QCOMPARE(shownBox, AboutBox);
        QCOMPARE(modalAfterInput, AboutBox);
        QCOMPARE(MainForm->ToolButton2->ImageIndex(), 2);
        DestroyForms();
    }
};

QSNAP_TEST_MAIN(AboutBoxTest)
#include "tst_about.moc"
