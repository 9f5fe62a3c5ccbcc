// The folder list and the drive box of the numbered-save window: which folder is
// open, how lines open, the form of the path, the process's current directory.
#include "TestApplication.h"
#include "forms/widgets/DirectoryListBox.h"
#include "forms/widgets/DriveComboBox.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using qsnap::TDirectoryListBox;
using qsnap::TDriveComboBox;

// The tests share one temporary tree, built once in initTestCase. Opening a folder in the list
// also moves the process's current directory, so init() puts that back to the top of the tree
// before each test and each data row, and no test depends on where an earlier one ended.
class FolderListTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The current directory from before the tests. It is restored at the end so that the process
    // no longer stands in the temporary folder when dir deletes it.
    QString home;

    // Searches from the top and returns the first match, or null. Surrounding spaces are ignored,
    // so an indented line is found by its bare folder name; upper and lower case must agree.
    static QListWidgetItem *line(TDirectoryListBox &list, const QString &name)
    {
        for (int i = 0; i < list.count(); ++i) {
            if (list.item(i)->text().trimmed() == name)
                return list.item(i);
        }
        return nullptr;
    }
    static void doubleClick(TDirectoryListBox &list, QListWidgetItem *item)
    {
        // A first click, then the second press that the system reports as a double click.
        const QPoint at = list.visualItemRect(item).center();
        // The clicks go to the viewport, which receives a list's mouse events and whose
        // coordinates visualItemRect() uses.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
    }

private slots:
    void initTestCase()
    {
        home = QDir::currentPath();
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("pics/2026")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Archive")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral(".hidden")));
    }
    void init() { QVERIFY(QDir::setCurrent(dir.path())); }
    void cleanupTestCase() { QDir::setCurrent(home); }

    void startsAtTheCurrentDirectory()
    {
        TDirectoryListBox list;
        // The temporary folder may be reached through a symbolic link, so the expected path is the
        // resolved one.
        QCOMPARE(list.Directory(), QDir(dir.path()).canonicalPath());
    }

    void showsTheFoldersAboveAndTheFoldersIn()
    {
        TDirectoryListBox list;
        const QString open = list.Directory();
        const int depth = int(open.count(u'/'));
        QCOMPARE(list.item(0)->text().trimmed(), QStringLiteral("/"));
        QCOMPARE(list.item(depth)->text().trimmed(), QDir(open).dirName());
        QCOMPARE(list.currentItem(), list.item(depth));
        QStringList inside;
        for (int i = depth + 1; i < list.count(); ++i)
            inside << list.item(i)->text().trimmed();
        // The order counts. The hidden folder must be absent, and so must 2026, which lies one
        // level further down.
        QCOMPARE(inside, (QStringList{"Archive", "pics"}));
    }

    void opening_data()
    {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("double click") << false;
        QTest::newRow("Enter") << true;
    }
    void opening()
    {
        QFETCH(bool, byEnter);
        TDirectoryListBox list;
        list.show();
        const QString pics = QDir(list.Directory()).filePath(QStringLiteral("pics"));
        QListWidgetItem *item = line(list, QStringLiteral("pics"));
        QVERIFY(item);
        if (byEnter) {
            // Return acts on the current line, so the line has to be made current first.
            list.setCurrentItem(item);
            QTest::keyClick(&list, Qt::Key_Return);
        } else {
            doubleClick(list, item);
        }
        // Opening changes three things together: the list's folder, the process's current
        // directory and the lines, since 2026 can only be found once pics is open.
        QCOMPARE(list.Directory(), pics);
        QCOMPARE(QDir::currentPath(), pics);
        QVERIFY(line(list, QStringLiteral("2026")));
    }

    void aSingleClickOnlyHighlights()
    {
        TDirectoryListBox list;
        list.show();
        const QString before = list.Directory();
        QListWidgetItem *item = line(list, QStringLiteral("pics"));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(item).center());
        // Proves that the click hit the line; without it the two checks below would also pass for
        // a click that missed.
        QCOMPARE(list.currentItem(), item);
        QCOMPARE(list.Directory(), before);
        QCOMPARE(QDir::currentPath(), before);
    }

    void pathForm_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("directory");
        QTest::newRow("the root keeps its slash") << "/" << "/";
        // Needs /tmp to be a real directory: currentPath() reports resolved paths, so a link there
        // would not compare equal.
        QTest::newRow("a folder has none") << "/tmp/" << "/tmp";
        QTest::newRow("relative to the open folder") << "pics/2026/.." << "<dir>/pics";
    }
    void pathForm()
    {
        QFETCH(QString, path);
        QFETCH(QString, directory);
        directory.replace(QStringLiteral("<dir>"), QDir(dir.path()).canonicalPath());
        TDirectoryListBox list;
        list.setDirectory(path);
        QCOMPARE(list.Directory(), directory);
        QCOMPARE(QDir::currentPath(), directory);
    }

    void aFolderThatWentAwayLeavesTheListWhereItWas()
    {
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("gone")));
        TDirectoryListBox list;
        list.show();
        const QString before = list.Directory();
        QListWidgetItem *item = line(list, QStringLiteral("gone"));
        QVERIFY(item);
        // The list was filled before this removal, so it still shows a line for the folder.
        QVERIFY(QDir(dir.path()).rmdir(QStringLiteral("gone")));
        doubleClick(list, line(list, QStringLiteral("gone")));
        // The failed opening keeps the open folder but refreshes the lines, so the stale one
        // disappears.
        QCOMPARE(list.Directory(), before);
        QVERIFY(!line(list, QStringLiteral("gone")));
    }

    void pickingADriveOpensItsRoot()
    {
        TDirectoryListBox list;
        TDriveComboBox drives;
        drives.setDirList(&list);
        drives.show();
        const int root = drives.findData(QStringLiteral("/"));
        QVERIFY(root >= 0);
        if (drives.count() < 2)
            QSKIP("only one file system is mounted");
        // The keys pick the next line, as a user does with the box closed.
        const bool fromBelow = root + 1 < drives.count();
        // Start on a neighbour so that one key press lands on the root. With the root at 0 of 3
        // entries, index 1 is set and Up returns to 0; with the root last at 2, index 1 is set and
        // Down reaches it. A single entry has no neighbour, hence the skip.
        drives.setCurrentIndex(fromBelow ? root + 1 : root - 1);
        QTest::keyClick(&drives, fromBelow ? Qt::Key_Up : Qt::Key_Down);
        QCOMPARE(drives.currentIndex(), root);
        QCOMPARE(list.Directory(), QStringLiteral("/"));
        QCOMPARE(QDir::currentPath(), QStringLiteral("/"));
    }

    void theBoxShowsTheDriveOfTheOpenFolder()
    {
        TDirectoryListBox list;
        TDriveComboBox drives;
        drives.setDirList(&list);
        // The link works in this direction too: a change made in the list has to move the box.
        list.setDirectory(QStringLiteral("/"));
        QCOMPARE(drives.currentData().toString(), QStringLiteral("/"));
    }
};

QSNAP_TEST_MAIN(FolderListTest)
#include "tst_folderlist.moc"
