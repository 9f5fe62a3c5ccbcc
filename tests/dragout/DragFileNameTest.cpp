// The name of the file a drag hands to other programs, made from the capture
// window's caption: what a file manager will call the copy it makes.
#include "TestApplication.h"
#include "forms/DragDrop.h"

#include <QTest>

using qsnap::dragFileName;

// Checks dragFileName against a table of captions and the file names they must become. One body
// serves the whole table: it compares the made name exactly, then measures it in UTF-8 bytes. The
// rows cover taking the last path component, dropping a known picture extension, replacing refused
// characters, trimming dots and spaces, falling back to 無題 when nothing is left, and cutting long
// names.
class DragFileNameTest : public QObject {
    Q_OBJECT

private slots:
    void nameFromCaption_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("name");
        QTest::newRow("untitled grab") << QStringLiteral("無題") << QStringLiteral("無題.png");
        QTest::newRow("opened file") << QStringLiteral("/home/u/pics/shot.bmp") << QStringLiteral("shot.png");
        QTest::newRow("extension in capitals") << QStringLiteral("/tmp/ICON.ICO") << QStringLiteral("ICON.png");
        QTest::newRow("enhanced metafile") << QStringLiteral("/tmp/図.emf") << QStringLiteral("図.png");
        QTest::newRow("metafile") << QStringLiteral("/tmp/map.wmf") << QStringLiteral("map.png");
        // In these rows .bmp, .ico, .emf and .wmf come off; .jpeg stays in the name and .png goes
        // after it.
        QTest::newRow("other extension kept") << QStringLiteral("/tmp/photo.jpeg") << QStringLiteral("photo.jpeg.png");
        QTest::newRow("only the last extension") << QStringLiteral("/tmp/a.bmp.bmp") << QStringLiteral("a.bmp.png");
        QTest::newRow("characters other file systems refuse")
            << QStringLiteral("/tmp/a:b*c?d\"e<f>g|h\\i.bmp") << QStringLiteral("a_b_c_d_e_f_g_h_i.png");
        QTest::newRow("control characters") << QStringLiteral("a\tb\nc\x7f") << QStringLiteral("a_b_c_.png");
        QTest::newRow("hidden name") << QStringLiteral("/tmp/..secret.bmp") << QStringLiteral("secret.png");
        // With .bmp gone the rest is "name. .", and the dot, space and dot at its end go too.
        QTest::newRow("trailing dots and spaces") << QStringLiteral("/tmp/name. .bmp") << QStringLiteral("name.png");
        QTest::newRow("only dots") << QStringLiteral("/tmp/...") << QStringLiteral("無題.png");
        QTest::newRow("a folder") << QStringLiteral("/tmp/pics/") << QStringLiteral("無題.png");
        QTest::newRow("empty") << QString() << QStringLiteral("無題.png");
        // 255 bytes at most, cut between whole characters: three bytes each, then four.
        QTest::newRow("long, three-byte characters")
            << QStringLiteral("あ").repeated(100) << QStringLiteral("あ").repeated(83) + QStringLiteral(".png");
        // 62 characters of four bytes are 248, and .png makes 252; a 63rd would give 256. Each is
        // two UTF-16 units, so a cut by QString index could split one.
        QTest::newRow("long, characters outside the basic plane")
            << QStringLiteral("😀").repeated(100) << QStringLiteral("😀").repeated(62) + QStringLiteral(".png");
        // The 251 bytes left beside .png hold the 250 letters and the space. The space then ends
        // the name, so trimming is needed after the cut as well as before it.
        QTest::newRow("long, cut before a space") << QStringLiteral("a").repeated(250) + QStringLiteral(" bc")
                                                   << QStringLiteral("a").repeated(250) + QStringLiteral(".png");
    }

    void nameFromCaption()
    {
        QFETCH(QString, caption);
        QFETCH(QString, name);
        const QString made = dragFileName(caption);
        QCOMPARE(made, name);
        QVERIFY(made.toUtf8().size() <= 255);
    }
};

QSNAP_TEST_MAIN(DragFileNameTest)
#include "DragFileNameTest.moc"
