// Saving a capture window: the dialog, the file, the mark, the caption, auto-close,
// and what failures leave behind.
#include "FormsFixture.h"
#include "ModalDriver.h"
#include "PictureDialogDriver.h"
#include "TestApplication.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qsnap;
using namespace qsnap::test;

// Each test makes a capture window with forms.childWithPicture() or CreateChildWindow(), queues
// the answers to the coming dialogs, then clicks ToolButton3 or closes the window. Label1 is the
// mark that tells the outcome: "1" before a successful save and "2" after it. The ownership test
// needs no window and calls TPicture::SaveToFile() directly.
class SaveTest : public QObject {
    Q_OBJECT
    FormsFixture forms;
    // A new folder for each test, because several tests check the whole listing to prove that
    // nothing was left behind. Replacing the pointer in init() deletes the previous test's folder.
    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString &name) const { return dir->filePath(name); }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        forms.start();
    }
    void cleanup() { forms.stop(); }

    void withoutACaptureWindowSaysSo()
    {
        MessageBoxSeen seen;
        answerMessageBox(&seen);
        QTest::mouseClick(MainForm->ToolButton3, Qt::LeftButton);
        QCOMPARE(seen.text, QStringLiteral("画像がありません"));
        QCOMPARE(seen.caption, QStringLiteral("q_snap"));
        QVERIFY(!seen.hasIcon);
        QCOMPARE(seen.buttons, QStringList{"OK"});
    }

    void savesABitmapMarksAndCaptionsTheWindow()
    {
        TMDIChild *child = forms.childWithPicture(40, 30);
        FileDialogSeen seen;
        // The name is typed without an extension; the default suffix checked below turns it into
        // shot.bmp.
        typeIntoNextFileDialog(path("shot"), true, &seen);
        MainForm->ToolButton3->click();

        QVERIFY(seen.found);
        QVERIFY(seen.nameBoxText.isEmpty());
        QCOMPARE(seen.acceptMode, QFileDialog::AcceptSave);
        QCOMPARE(seen.modality, Qt::ApplicationModal);
        QCOMPARE(seen.defaultSuffix, QStringLiteral("bmp"));
        // The order matters too: filterChoiceIsKeptPerWindow() picks a filter by its position in
        // this list.
        QCOMPARE(seen.filters, (QStringList{"すべてのファイル (*.bmp;*.ico;*.emf;*.wmf)", "ビットマップ (*.bmp)",
                                            "アイコン (*.ico)", "エンハンス メタファイル (*.emf)", "メタファイル (*.wmf)"}));
        QVERIFY(seen.hasPreviewPane);

        const QString saved = path("shot.bmp");
        QCOMPARE(child->Label1->text(), QStringLiteral("2"));
        QCOMPARE(child->windowTitle(), saved);
        // An outside program reads the file, so a mistake shared by this project's own reader and
        // writer can't hide. The test fails where ImageMagick's identify is not installed.
        QProcess identify;
        identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), saved});
        QVERIFY(identify.waitForFinished());
        QCOMPARE(identify.readAllStandardOutput(), QByteArray("BMP3 40x30"));
    }

    void aGrabIsABitmapUnderAnyName()
    {
        forms.childWithPicture(4, 4);
        typeIntoNextFileDialog(path("shot.ico"));
        MainForm->ToolButton3->click();
        // The first two bytes show the format: a bitmap starts with BM, so the .ico name did not
        // change what was written.
        QCOMPARE(fileBytes(path("shot.ico")).left(2), QByteArray("BM"));
    }

    void secondSaveStartsEmptyAndReplacesWithoutAsking()
    {
        TMDIChild *child = forms.childWithPicture(8, 8);
        // The file must exist before the second save, or there would be nothing to ask about.
        writeBytes(path("old.bmp"), "old contents");
        typeIntoNextFileDialog(path("first.bmp"));
        MainForm->ToolButton3->click();
        FileDialogSeen second;
        typeIntoNextFileDialog(path("old.bmp"), true, &second);
        MainForm->ToolButton3->click();
        // The save dialog does not offer the path of the first save again, unlike the open dialog,
        // which starts with the last path.
        QVERIFY(second.nameBoxText.isEmpty());
        QVERIFY(second.messages.isEmpty());
        QCOMPARE(fileBytes(path("old.bmp")).left(2), QByteArray("BM"));
        QCOMPARE(child->windowTitle(), path("old.bmp"));
    }

    void cancelChangesNothing()
    {
        TMDIChild *child = forms.childWithPicture(8, 8);
        cancelNextFileDialog();
        MainForm->ToolButton3->click();
        QCOMPARE(child->Label1->text(), QStringLiteral("1"));
        QCOMPARE(child->windowTitle(), QStringLiteral("無題"));
        // The folder is new for this test, so any entry would come from the cancelled save.
        QVERIFY(QDir(dir->path()).isEmpty());
    }

    void findsTheCaptureWindowWhileAnotherWindowIsActive()
    {
        TMDIChild *child = forms.childWithPicture(8, 8);
        NumberSave->Show();
        // With NumberSave active, the save has to go through the main form's own child windows and
        // not the application's active window.
        QApplication::setActiveWindow(NumberSave);
        typeIntoNextFileDialog(path("n.bmp"));
        MainForm->ToolButton3->click();
        QCOMPARE(child->Label1->text(), QStringLiteral("2"));
    }

    void filterChoiceIsKeptPerWindow()
    {
        forms.childWithPicture(8, 8);
        // Filters are counted from 1, so 2 is the bitmap filter, second in the list after the one
        // for all files.
        chooseFilterThenTypeIntoNextFileDialog(2, path("a.bmp"));
        MainForm->ToolButton3->click();
        FileDialogSeen again;
        typeIntoNextFileDialog(path("b.bmp"), true, &again);
        MainForm->ToolButton3->click();
        QCOMPARE(again.selectedFilter, QStringLiteral("ビットマップ (*.bmp)"));

        // This second window belongs to the same main form. It starts with the first filter again,
        // so the choice made above was not kept on the form.
        forms.childWithPicture(8, 8);
        FileDialogSeen other;
        typeIntoNextFileDialog(path("c.bmp"), true, &other);
        MainForm->ToolButton3->click();
        QCOMPARE(other.selectedFilter, QStringLiteral("すべてのファイル (*.bmp;*.ico;*.emf;*.wmf)"));
    }

    void emptyPictureIsAZeroByteFile()
    {
        // The new window takes the picture staged in Image1, so assigning an empty bitmap first
        // gives a window with nothing to write.
        MainForm->Image1->Picture().Assign(codec::Bitmap{});
        MainForm->CreateChildWindow(QStringLiteral("無題"));
        typeIntoNextFileDialog(path("empty.bmp"));
        MainForm->ToolButton3->click();
        QVERIFY(QFile::exists(path("empty.bmp")));
        QCOMPARE(QFileInfo(path("empty.bmp")).size(), 0);
        QCOMPARE(MainForm->ActiveMDIChild()->Label1->text(), QStringLiteral("2"));
    }

    void cannotCreateIsReportedAndChangesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("readOnlyFile");
        QTest::newRow("missing folder") << "missing/shot.bmp" << false;
        QTest::newRow("read-only file") << "locked.bmp" << true;
        // The path of the test's folder itself, once cleanPath() has removed the dot.
        QTest::newRow("a folder") << "." << false;
    }
    void cannotCreateIsReportedAndChangesNothing()
    {
        QFETCH(QString, name);
        QFETCH(bool, readOnlyFile);
        // Root is not bound by permission bits, so the read-only file could be written and the
        // expected failure would not come.
        if (readOnlyFile && geteuid() == 0)
            QSKIP("root may write any file");
        // The report quotes the path, so the expected text needs it in its cleaned form. For "."
        // this leaves the folder without the trailing "/.".
        const QString target = QDir::cleanPath(path(name));
        if (readOnlyFile) {
            writeBytes(target, "keep");
            QFile::setPermissions(target, QFile::ReadOwner);
        }
        TMDIChild *child = forms.childWithPicture(8, 8);
        FileDialogAnswer answer;
        answer.nameBoxText = target;
        answerNextFileDialog(answer);
        MessageBoxSeen report;
        answerMessageBox(&report);
        // A folder typed into the box opens it; the test then cancels the dialog.
        MainForm->ToolButton3->click();
        // For a folder no save is attempted, so there is no report to compare; only the unchanged
        // mark counts.
        if (name == u".") {
            QCOMPARE(child->Label1->text(), QStringLiteral("1"));
            return;
        }
        QCOMPARE(report.text, QStringLiteral("ファイル %1 を作成できません.").arg(target));
        QCOMPARE(report.icon, int(QMessageBox::Critical));
        QCOMPARE(child->Label1->text(), QStringLiteral("1"));
        QCOMPARE(child->windowTitle(), QStringLiteral("無題"));
        // The old content must survive the refused save.
        if (readOnlyFile)
            QCOMPARE(fileBytes(target), QByteArray("keep"));
    }

    void failedWriteKeepsTheOldFile()
    {
        // A file-size limit makes the write fail part-way, as a full disk would.
        writeBytes(path("big.bmp"), "previous picture");
        // The picture has 160000 pixels, and even at one bit each that is 20000 bytes, well beyond
        // the 4096 allowed below.
        TMDIChild *child = forms.childWithPicture(400, 400);
        typeIntoNextFileDialog(path("big.bmp"));
        MessageBoxSeen report;
        answerMessageBox(&report);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        // Passing the size limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write returns an error instead, so this must be done before the
        // limit is set.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again without being root.
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        MainForm->ToolButton3->click();
        // The limit and the handler are restored before the first check, because a failing
        // QCOMPARE returns at once and would leave the later tests under the limit.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(report.text, QStringLiteral("ストリームへの書き込みエラー."));
        QCOMPARE(fileBytes(path("big.bmp")), QByteArray("previous picture"));
        // The listing also shows that no partly written file stays beside the old one.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{"big.bmp"});
        QCOMPARE(child->Label1->text(), QStringLiteral("1"));
    }

    void replacedFileKeepsPermissionsAndLinksAreFollowed()
    {
        writeBytes(path("target.bmp"), "x");
        QFile::setPermissions(path("target.bmp"), QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(QFile::link(path("target.bmp"), path("link.bmp")));
        forms.childWithPicture(8, 8);
        // The save goes to the link's name; the checks then expect the link to remain and the new
        // content to be in the file it points to.
        typeIntoNextFileDialog(path("link.bmp"));
        MainForm->ToolButton3->click();
        QVERIFY(QFileInfo(path("link.bmp")).isSymLink());
        QCOMPARE(fileBytes(path("target.bmp")).left(2), QByteArray("BM"));
        // Owner read and write only, as before.
        QCOMPARE(int(QFile::permissions(path("target.bmp")) & 0x0FFF), 0x0600);
    }

    void replacedFileKeepsOwnerAndGroup_data()
    {
        QTest::addColumn<uid_t>("saver");              // 0: root, the test itself
        QTest::addColumn<QList<gid_t>>("saverGroups"); // the first is the saver's own
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<uid_t>("expectedOwner");
        QTest::addColumn<gid_t>("expectedGroup");
        // The old file belongs to user 2001 and group 3001, and anyone may write it.
        QTest::newRow("root keeps both") << uid_t(0) << QList<gid_t>{0} << false << uid_t(2001) << gid_t(3001);
        QTest::newRow("root, through a link") << uid_t(0) << QList<gid_t>{0} << true << uid_t(2001) << gid_t(3001);
        // Another user may give the file away to no one, but may give it a group of theirs.
        QTest::newRow("a member of the file's group")
            << uid_t(2002) << QList<gid_t>{2002, 3001} << false << uid_t(2002) << gid_t(3001);
        // The saver can give the new file neither the old owner nor the old group, so it ends up
        // with their own, 2002 and 2002.
        QTest::newRow("a stranger to the file's group")
            << uid_t(2002) << QList<gid_t>{2002} << false << uid_t(2002) << gid_t(2002);
    }

    // Saving over a file replaces it with a new one; the new one keeps the old one's
    // owner, group and permission bits as far as the saver may give them, and the save
    // succeeds either way.
    void replacedFileKeepsOwnerAndGroup()
    {
        QFETCH(uid_t, saver);
        QFETCH(QList<gid_t>, saverGroups);
        QFETCH(bool, throughLink);
        QFETCH(uid_t, expectedOwner);
        QFETCH(gid_t, expectedGroup);
        if (geteuid() != 0)
            QSKIP("only root can make files of other users");
        // A shared folder anyone may write in (without /tmp's sticky bit, which keeps
        // others from replacing a file that is not theirs).
        QVERIFY(::chmod(QFile::encodeName(dir->path()).constData(), 0777) == 0);
        const QString target = path("theirs.bmp");
        writeBytes(target, "their picture");
        // User and group are given as numbers, so no such accounts need to exist on the machine.
        QVERIFY(::chown(QFile::encodeName(target).constData(), 2001, 3001) == 0);
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0666) == 0);
        if (throughLink)
            QVERIFY(QFile::link(target, path("link.bmp")));

        TPicture picture;
        picture.Assign(solidBitmap(4, 2, 0x336699));
        const QString saveAs = throughLink ? path("link.bmp") : target;
        if (saver == 0) {
            picture.SaveToFile(saveAs);
        } else {
            // Another user saves: a child process takes their identity and saves.
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                // The order is fixed: setuid() comes last because it gives up the root rights that
                // setgroups() and setgid() need.
                const bool becameThem = ::setgroups(saverGroups.size(), saverGroups.constData()) == 0
                                        && ::setgid(saverGroups.first()) == 0 && ::setuid(saver) == 0;
                // The child leaves through _exit(), so it neither runs the exit handlers inherited
                // from the test nor returns into the test run. Its codes are 0 for saved, 1 for an
                // exception and 2 for a failed change of identity.
                if (!becameThem)
                    _exit(2);
                try {
                    // An exception must not leave this block, or the child would carry on as a
                    // second copy of the test program.
                    picture.SaveToFile(saveAs);
                } catch (...) {
                    _exit(1);
                }
                _exit(0);
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first.
            // A child killed by a signal fails here as well.
            QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) != 2, "could not take the other user's identity");
            QVERIFY2(WEXITSTATUS(status) == 0, "the save failed");
        }

        QCOMPARE(fileBytes(target).left(2), QByteArray("BM"));
        if (throughLink)
            QVERIFY(QFileInfo(path("link.bmp")).isSymLink());
        struct stat saved {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &saved), 0);
        QCOMPARE(saved.st_uid, expectedOwner);
        QCOMPARE(saved.st_gid, expectedGroup);
        // The mask removes the file type bits and leaves the permission bits. A newly created file
        // is normally cut down by the umask, so 0666 shows that the old bits were applied.
        QCOMPARE(saved.st_mode & 07777, mode_t(0666));
        // A link to a file is listed as a file, so the link case has two entries, and one more
        // would be a leftover.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(), throughLink ? 2 : 1);
    }

    void autoCloseClosesOnlyTheSavedWindow()
    {
        TMDIChild *other = forms.childWithPicture(8, 8);
        // Made last, this is the window the save is expected to pick. The QPointer turns null when
        // the window is destroyed.
        QPointer<TMDIChild> saved = forms.childWithPicture(9, 9);
        MainForm->AutoClose(nullptr);
        typeIntoNextFileDialog(path("a.bmp"));
        bool asked = false;
        // The filter accepts message boxes only, so the file dialog opened by the same click is
        // not taken for a question.
        whenModal([&](QWidget *modal) { asked = true; modal->close(); }, 2000,
                  [](QWidget *modal) { return qobject_cast<QMessageBox *>(modal) != nullptr; });
        MainForm->ToolButton3->click();
        // Polling lets the event loop run, in case the window is deleted some time after the
        // click.
        QTRY_VERIFY(!saved);
        QVERIFY(!asked);
        QCOMPARE(other->windowTitle(), QStringLiteral("無題"));
        QCOMPARE(MainForm->MDIChildCount(), 1);
    }

    void okInTheCloseQuestionWithAutoCloseDestroysOnce()
    {
        QPointer<TMDIChild> child = forms.childWithPicture(8, 8);
        int destroyed = 0;
        // Two things want the window gone here, the close already under way and auto-close after
        // the save, so the destructions are counted.
        connect(child, &QObject::destroyed, this, [&] { ++destroyed; });
        MainForm->AutoClose(nullptr);
        whenModal([&](QWidget *box) {
            // The file dialog's answer is queued before Return is pressed, because accepting the
            // question is what starts the save.
            typeIntoNextFileDialog(path("q.bmp"));
            QTest::keyClick(box, Qt::Key_Return);
        });
        child->close();
        QTRY_VERIFY(!child);
        QCOMPARE(destroyed, 1);
        QVERIFY(QFile::exists(path("q.bmp")));
    }

    void failedSaveFromTheCloseQuestionKeepsTheWindow()
    {
        QPointer<TMDIChild> child = forms.childWithPicture(8, 8);
        MessageBoxSeen report;
        whenModal([&](QWidget *box) {
            typeIntoNextFileDialog(path("missing/q.bmp"));
            // Both answers must be waiting before Return: the file dialog comes first, then the
            // report that the file can't be created.
            answerMessageBox(&report);
            QTest::keyClick(box, Qt::Key_Return);
        });
        child->close();
        // A wrongly scheduled deletion would need the event loop to take effect; without this wait
        // the check below could pass too early.
        QTest::qWait(50);
        QVERIFY(child);
        QCOMPARE(child->Label1->text(), QStringLiteral("1"));
        QCOMPARE(report.text, QStringLiteral("ファイル %1 を作成できません.").arg(path("missing/q.bmp")));
    }
};

QSNAP_TEST_MAIN(SaveTest)
#include "tst_save.moc"
