// The picture open and save dialogs as a user meets them: the file types shown and
// what each lists, the default extension, the preset name, the answers returned.
#include "ModalDriver.h"
#include "PictureDialogDriver.h"
#include "TestApplication.h"
#include "capture/PictureFilter.h"
#include "forms/PictureDialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qsnap;
using namespace qsnap::test;

namespace {

// Runs the picture open and save dialogs modally and checks what they showed and what they handed
// back. Execute blocks until its dialog closes, so a test first builds a dialog with makeDialog,
// then arms an answer for the next dialog, and only then calls Execute. The driver fills a
// FileDialogSeen record on the way, which is compared together with the dialog's own FileName and
// FilterIndex. Cases come from the _data functions, mostly as a form plus input and expected
// output.
enum class Form { Open, Save };

// A dialog set up as the program's forms set them up.
std::unique_ptr<TPictureDialog> makeDialog(Form form)
{
    std::unique_ptr<TPictureDialog> dialog;
    if (form == Form::Save) {
        dialog = std::make_unique<TSavePictureDialog>();
        // Set for the save form alone, which is why "shot" comes back as "shot.bmp" from saving
        // and stays "shot" from opening.
        dialog->DefaultExt = QStringLiteral("bmp");
    } else {
        dialog = std::make_unique<TOpenPictureDialog>();
    }
    dialog->Filter = PictureFilter;
    return dialog;
}

// Makes a one-byte file in a folder that must already exist. QVERIFY returns from this helper
// only: a failed open marks the test as failed, but the caller carries on.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// In the order of the filter's entries. FilterIndex counts from one and this list from zero, so
// entry 3, the icons, is ShownFilters[2].
const QStringList ShownFilters = {
    QStringLiteral("すべてのファイル (*.bmp;*.ico;*.emf;*.wmf)"), QStringLiteral("ビットマップ (*.bmp)"),
    QStringLiteral("アイコン (*.ico)"), QStringLiteral("エンハンス メタファイル (*.emf)"),
    QStringLiteral("メタファイル (*.wmf)")};

} // namespace

// Lets a Form travel through the test table's columns and QFETCH. The macro has to stand at global
// scope, hence its place after the namespace.
Q_DECLARE_METATYPE(Form)

class PictureDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void showsTheProgramsFileTypes_data();
    void showsTheProgramsFileTypes();
    void listsWhatEachFileTypeNames_data();
    void listsWhatEachFileTypeNames();
    void returnsTheTypedName_data();
    void returnsTheTypedName();
    void keepsTheFileTypeOfTheLastConfirmedDialog();
    void showsAPresetWholeAndReturnsItUnchanged_data();
    void showsAPresetWholeAndReturnsItUnchanged();
    void replacesAnExistingFileWithoutAsking_data();
    void replacesAnExistingFileWithoutAsking();
    void cutsALongPresetBetweenCharacters_data();
    void cutsALongPresetBetweenCharacters();

private:
    // Shared by the tests and kept until the test object goes, so existing.bmp and there.bmp stay
    // once made. The other names used in it are never created here.
    QTemporaryDir dir_;
};

// filterIndex is what the program sets and shownEntry what the user should see selected, both
// counted from one. With five entries, 0 and 6 lie just outside the range on either side.
void PictureDialogsTest::showsTheProgramsFileTypes_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<int>("shownEntry");

    QTest::newRow("open, first") << Form::Open << 1 << 1;
    QTest::newRow("save, first") << Form::Save << 1 << 1;
    QTest::newRow("save, icon") << Form::Save << 3 << 3;
    QTest::newRow("open, last") << Form::Open << 5 << 5;
    QTest::newRow("zero means the first") << Form::Open << 0 << 1;
    QTest::newRow("past the end means the first") << Form::Save << 6 << 1;
}

void PictureDialogsTest::showsTheProgramsFileTypes()
{
    QFETCH(Form, form);
    QFETCH(int, filterIndex);
    QFETCH(int, shownEntry);

    auto dialog = makeDialog(form);
    dialog->FilterIndex = filterIndex;
    FileDialogSeen seen;
    cancelNextFileDialog(&seen);
    QVERIFY(!dialog->Execute());

    QVERIFY(seen.found);
    QCOMPARE(seen.filters, ShownFilters);
    QCOMPARE(seen.selectedFilter, ShownFilters[shownEntry - 1]);
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    QCOMPARE(seen.acceptMode, form == Form::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    QCOMPARE(seen.defaultSuffix, form == Form::Save ? QStringLiteral("bmp") : QString());
    QVERIFY(seen.hasPreviewPane);
    // Cancelling must not write back the entry that was shown: a FilterIndex of 0 or 6 stays so,
    // though entry 1 was selected.
    QCOMPARE(dialog->FilterIndex, filterIndex);
}

void PictureDialogsTest::listsWhatEachFileTypeNames_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QStringList>("listed");

    // The comparison depends on order: PICTURE.BMP leads because a capital P has a lower character
    // code than a small a. The e.png and f.txt made by the test match no pattern and must stay
    // out.
    const QStringList all = {"PICTURE.BMP", "a.bmp", "b.ICO", "c.emf", "d.wmf"};
    QTest::newRow("all four kinds, any case") << Form::Open << 1 << all;
    QTest::newRow("all four kinds in the save form") << Form::Save << 1 << all;
    QTest::newRow("bitmaps") << Form::Open << 2 << QStringList{"PICTURE.BMP", "a.bmp"};
    QTest::newRow("icons") << Form::Open << 3 << QStringList{"b.ICO"};
    QTest::newRow("enhanced metafiles") << Form::Save << 4 << QStringList{"c.emf"};
    QTest::newRow("metafiles") << Form::Open << 5 << QStringList{"d.wmf"};
}

void PictureDialogsTest::listsWhatEachFileTypeNames()
{
    QFETCH(Form, form);
    QFETCH(int, filterIndex);
    QFETCH(QStringList, listed);

    // A folder of its own, since files left in dir_ by other tests would appear in the list.
    QTemporaryDir folder;
    for (const char *name : {"a.bmp", "b.ICO", "c.emf", "d.wmf", "e.png", "f.txt", "PICTURE.BMP"})
        touch(folder.filePath(QString::fromLatin1(name)));

    auto dialog = makeDialog(form);
    dialog->FilterIndex = filterIndex;
    // A preset that names no listed file: the list shows a file named in the box
    // whatever the filter.
    dialog->FileName = folder.filePath(QStringLiteral("shot00.bmp"));
    QStringList shown;
    // Runs while Execute is blocked, so the captured locals are still alive. A timeout only warns,
    // because reject must be reached or Execute would not return; the comparison after it then
    // reports the names.
    whenModal([&](QWidget *modal) {
        auto *fileDialog = qobject_cast<QFileDialog *>(modal);
        // The list fills in from a worker thread; wait until it has settled on a set.
        if (!QTest::qWaitFor([&] { return listedFileNames(fileDialog) == listed; }, 3000))
            qWarning("the file list did not settle on the expected names");
        shown = listedFileNames(fileDialog);
        fileDialog->reject();
    });
    dialog->Execute();
    QCOMPARE(shown, listed);
}

void PictureDialogsTest::returnsTheTypedName_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("returned");

    QTest::newRow("save adds .bmp") << Form::Save << "shot" << "shot.bmp";
    QTest::newRow("save keeps another extension") << Form::Save << "shot.ico" << "shot.ico";
    QTest::newRow("save keeps .BMP") << Form::Save << "shot.BMP" << "shot.BMP";
    QTest::newRow("open adds nothing") << Form::Open << "shot" << "shot";
    QTest::newRow("open returns a missing file") << Form::Open << "missing.bmp" << "missing.bmp";
    QTest::newRow("save into a missing folder") << Form::Save << "nowhere/shot" << "nowhere/shot.bmp";
    QTest::newRow("open from a missing folder") << Form::Open << "nowhere/x.bmp" << "nowhere/x.bmp";
    QTest::newRow("japanese name") << Form::Save << "画面１" << "画面１.bmp";
}

// Confirms each name twice on one dialog object, first as a full path and then relative to the
// shown folder. Both ways must give the same result: "nowhere/shot" ends as nowhere/shot.bmp under
// dir_, although that folder does not exist.
void PictureDialogsTest::returnsTheTypedName()
{
    QFETCH(Form, form);
    QFETCH(QString, typed);
    QFETCH(QString, returned);

    auto dialog = makeDialog(form);
    FileDialogSeen seen;
    typeIntoNextFileDialog(dir_.filePath(typed), true, &seen);
    QVERIFY(dialog->Execute());
    QVERIFY(!seen.stayedOpen);
    QCOMPARE(dialog->FileName, dir_.filePath(returned));

    // Typed relative to the folder the dialog shows, by clicking the accept button.
    dialog->FileName = dir_.filePath(QStringLiteral("start.bmp"));
    // The start.bmp preset brings the dialog back to dir_. Without it FileName would still hold
    // the first result, which in some rows lies in a missing folder.
    typeIntoNextFileDialog(typed, false, &seen);
    QVERIFY(dialog->Execute());
    QCOMPARE(seen.directory, dir_.path());
    QCOMPARE(dialog->FileName, dir_.filePath(returned));
}

void PictureDialogsTest::keepsTheFileTypeOfTheLastConfirmedDialog()
{
    auto dialog = makeDialog(Form::Save);
    chooseFilterThenTypeIntoNextFileDialog(3, dir_.filePath(QStringLiteral("one.ico")));
    QVERIFY(dialog->Execute());
    QCOMPARE(dialog->FilterIndex, 3);

    FileDialogSeen seen;
    // Chooses entry 5 and then presses Escape, to tell a choice that was merely made from one that
    // was confirmed.
    FileDialogAnswer cancelAfterChoosing;
    cancelAfterChoosing.filterEntry = 5;
    cancelAfterChoosing.press = FileDialogAnswer::Press::Escape;
    answerNextFileDialog(cancelAfterChoosing, &seen);
    QVERIFY(!dialog->Execute());
    // selectedFilter is the entry shown on opening, before the answer changes it: entry 3 from the
    // first run, not the 5 chosen here.
    QCOMPARE(seen.selectedFilter, ShownFilters[2]);
    QCOMPARE(dialog->FilterIndex, 3);

    chooseFilterThenTypeIntoNextFileDialog(1, dir_.filePath(QStringLiteral("two")), &seen);
    QVERIFY(dialog->Execute());
    // Still entry 3, so the cancelled choice of 5 left no trace in the next dialog either.
    QCOMPARE(seen.selectedFilter, ShownFilters[2]);
    QCOMPARE(dialog->FilterIndex, 1);
    QCOMPARE(dialog->FileName, dir_.filePath(QStringLiteral("two.bmp")));
}

// folderExists is false where the preset's folder is not created; the shown directory is then left
// unchecked, while the name must still survive.
void PictureDialogsTest::showsAPresetWholeAndReturnsItUnchanged_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<bool>("folderExists");

    QTest::newRow("numbered path, new file") << Form::Save << "shot07.bmp" << true;
    QTest::newRow("numbered path, existing file") << Form::Save << "existing.bmp" << true;
    QTest::newRow("missing folder") << Form::Save << "no/such/folder/shot00.bmp" << false;
    QTest::newRow("open form, existing file") << Form::Open << "existing.bmp" << true;
    QTest::newRow("another picture kind's extension") << Form::Save << "icon.ico" << true;
    QTest::newRow("spaces and japanese") << Form::Save << "写 真/a 01.bmp" << false;
}

void PictureDialogsTest::showsAPresetWholeAndReturnsItUnchanged()
{
    QFETCH(Form, form);
    QFETCH(QString, preset);
    QFETCH(bool, folderExists);

    touch(dir_.filePath(QStringLiteral("existing.bmp")));
    const QString path = dir_.filePath(preset);
    auto dialog = makeDialog(form);
    dialog->FileName = path;
    FileDialogSeen seen;
    confirmNextFileDialog(&seen);
    QVERIFY(dialog->Execute());

    // The box holds the full path, not just the last part of it, so confirming without typing can
    // return the same string.
    QCOMPARE(seen.nameBoxText, path);
    if (folderExists)
        QCOMPARE(seen.directory, QFileInfo(path).absolutePath());
    QVERIFY(!seen.stayedOpen);
    QCOMPARE(dialog->FileName, path);
}

void PictureDialogsTest::replacesAnExistingFileWithoutAsking_data()
{
    QTest::addColumn<Form>("form");
    QTest::newRow("save") << Form::Save;
    QTest::newRow("open") << Form::Open;
}

void PictureDialogsTest::replacesAnExistingFileWithoutAsking()
{
    QFETCH(Form, form);
    const QString path = dir_.filePath(QStringLiteral("there.bmp"));
    touch(path);
    auto dialog = makeDialog(form);
    FileDialogSeen seen;
    typeIntoNextFileDialog(path, true, &seen);
    const bool confirmed = dialog->Execute();
    // Compared before the result, so an unexpected question fails the test with its own text
    // rather than as a bare false.
    QCOMPARE(seen.messages, QStringList());
    QVERIFY(confirmed);
    QCOMPARE(dialog->FileName, path);
}

void PictureDialogsTest::cutsALongPresetBetweenCharacters_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("keptBytes");

    // 4096 bytes is the platform's path limit; after the 5 bytes of "/tmp/", ASCII
    // fills it, and a character that would cross it is left out whole.
    QTest::newRow("ascii") << "a" << 4096;
    // After "/tmp/" 4091 bytes remain: 1363 characters of three bytes take 4089, and 5 + 4089 is
    // 4094. With four bytes, 1022 characters take 4088, giving 4093.
    QTest::newRow("three-byte characters") << "写" << 4094;
    QTest::newRow("four-byte characters") << "😀" << 4093;
}

void PictureDialogsTest::cutsALongPresetBetweenCharacters()
{
    QFETCH(QString, unit);
    QFETCH(int, keptBytes);

    // 5000 repeats pass the limit even at one byte each, 5005 bytes in all.
    const QString preset = QStringLiteral("/tmp/") + unit.repeated(5000);
    auto dialog = makeDialog(Form::Save);
    dialog->FileName = preset;
    FileDialogSeen seen;
    cancelNextFileDialog(&seen);
    QVERIFY(!dialog->Execute());

    // Counted in UTF-8 bytes, not in QString units: the emoji is two units but four bytes.
    const int characters = (keptBytes - 5) / int(unit.toUtf8().size());
    QCOMPARE(seen.nameBoxText, QStringLiteral("/tmp/") + unit.repeated(characters));
    // Also checks the table itself, since the division above would silently round a keptBytes that
    // does not fall on a character's end.
    QCOMPARE(seen.nameBoxText.toUtf8().size(), keptBytes);
}

QSNAP_TEST_MAIN(PictureDialogsTest)
#include "PictureDialogsTest.moc"
