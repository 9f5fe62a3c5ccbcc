// The parts of Qt's own dialogs that our forms reach by Qt's private object names are
// found, each with the type our forms take it for, in the dialogs of the Qt that runs.
// A Qt that renames one would otherwise leave a preset name shown cut, a file type
// list too narrow or a message box's caption cut, with no error anywhere.
#include "TestApplication.h"
#include "forms/QtDialogParts.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QTest>
#include <QTreeView>

#include <functional>

using namespace qsnap;

using PartLookup = std::function<QObject *(QWidget &)>;
Q_DECLARE_METATYPE(PartLookup)

class QtDialogPartsTest : public QObject {
    Q_OBJECT

    template <class Part>
    static PartLookup lookup(const QString &name)
    {
        return [name](QWidget &dialog) -> QObject * { return dialog.findChild<Part *>(name); };
    }

private slots:
    void eachPartIsFound_data()
    {
        QTest::addColumn<bool>("fileDialog");
        QTest::addColumn<PartLookup>("find");
        QTest::newRow("file-name box") << true << lookup<QLineEdit>(qtDialogPart::FileNameBox);
        QTest::newRow("file types") << true << lookup<QComboBox>(qtDialogPart::FileTypes);
        QTest::newRow("places") << true << lookup<QListView>(qtDialogPart::FilePlaces);
        QTest::newRow("details") << true << lookup<QTreeView>(qtDialogPart::FileDetails);
        QTest::newRow("message text") << false << lookup<QLabel>(qtDialogPart::MessageText);
    }
    void eachPartIsFound()
    {
        QFETCH(bool, fileDialog);
        QFETCH(PartLookup, find);
        // Qt's own file dialog, as the picture dialogs ask for it; a message box with text.
        QFileDialog files;
        files.setOption(QFileDialog::DontUseNativeDialog);
        QMessageBox message(QMessageBox::Information, QStringLiteral("q_snap"), QStringLiteral("text"));
        QWidget &dialog = fileDialog ? static_cast<QWidget &>(files) : message;
        QVERIFY2(find(dialog), "Qt no longer names this part so");
    }
};

QSNAP_TEST_MAIN(QtDialogPartsTest)
#include "QtDialogPartsTest.moc"
