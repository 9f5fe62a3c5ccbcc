// The install tree and the Debian package, checked with desktop-file-validate,
// appstreamcli, dpkg-deb and lintian.
#include "BuildSettings.h"

#include <algorithm>

#include <QDir>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A run that can't start, crashes or times out keeps -1 and an empty output, so a caller's check
// for exit code 0 catches all three alike.
struct Run {
    int exitCode = -1;
    QString output; // stdout and stderr together
};

// Runs one tool to its end and blocks meanwhile. The arguments go to the program as a list, with
// no shell between, so paths with spaces need no quoting.
Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Tools write their complaints to either stream; merged, readAll returns both, and a failed
    // check can print the whole message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    // The limit is 300000 ms, five minutes. After a timeout the QProcess destructor kills the
    // child that is still running.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

// The Value of `key` in a "Key: Value" or "Key=Value" listing.
QString field(const QString &listing, const QString &key, QChar separator)
{
    // The first matching line wins, so in a desktop entry a key of the first group hides the same
    // key in later groups. The separator must follow the key directly: "Name" finds "Name=q_snap"
    // but not "Name[ja]=". For "Version: 1.0", mid(8) leaves " 1.0", which is trimmed to "1.0".
    // Lines are trimmed first because dpkg-deb -I indents the control fields. A missing key gives
    // an empty string.
    for (const QString &line : listing.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(key + separator))
            return trimmed.mid(key.size() + 1).trimmed();
    }
    return {};
}

// A file that can't be opened reads as empty text, so it shows up as a failed comparison in the
// caller and not as an error of its own.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Relative to the prefix, so it serves both the install tree and /usr in the package. The last
// segment must equal the uuid in metadata.json.
const QString GnomeExtensionPath = QStringLiteral("share/gnome-shell/extensions/q_snap@example.org");
const QString MetainfoPath = QStringLiteral("share/metainfo/" QSNAP_APPSTREAM_ID ".metainfo.xml");

} // namespace

// Qt Test runs initTestCase before the other slots and skips them if it fails, so the tests and
// their _data functions can rely on the members it fills. The temporary folder is removed with the
// object.
class InstallTest : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    // Absolute path of the install tree; the installed files are expected to contain it.
    QString prefix;
    QString package;
    // Output of dpkg-deb -c, one line per packaged file, each ending in its path.
    QString packageListing;
    // Output of dpkg-deb -I, which includes the control fields.
    QString packageInfo;

private slots:
    void initTestCase()
    {
        // Checked before the slow steps, so a missing tool is named at once. dpkg-shlibdeps is not
        // started by these tests; packing needs it to work out the library dependencies.
        // gnome-shell is checked in the test that asks for its version.
        for (const char *tool : {"desktop-file-validate", "appstreamcli", "dpkg-deb", "dpkg-shlibdeps", "lintian"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is missing: run scripts/install-deps.sh").arg(tool)));
        QVERIFY(work.isValid());
        prefix = work.filePath(QStringLiteral("prefix"));
        // The prefix is given at install time and differs from the package's /usr. Exec and the
        // extension's metadata must follow it, which later tests check.
        const Run install = run(QStringLiteral(QSNAP_CMAKE), {"--install", QSNAP_BUILD_DIR, "--prefix", prefix});
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));

        const QString packages = work.filePath(QStringLiteral("packages"));
        // -B puts the package in a folder under the temporary one, so nothing left in the build
        // tree can be mistaken for it.
        const Run pack = run(QStringLiteral(QSNAP_CPACK),
                             {"-G", "DEB", "-B", packages, "--config", QSNAP_BUILD_DIR "/CPackConfig.cmake"});
        QVERIFY2(pack.exitCode == 0, qPrintable(pack.output));
        // The file is named with q_snap, while the package itself is called q-snap. A count other
        // than 1 ends the function here, so first() below has an element to return.
        const QStringList debs = QDir(packages).entryList({QStringLiteral("q_snap_*.deb")}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        package = packages + u'/' + debs.first();
        packageListing = run(QStringLiteral("dpkg-deb"), {"-c", package}).output;
        packageInfo = run(QStringLiteral("dpkg-deb"), {"-I", package}).output;
    }

    void installedFile_data()
    {
        // Qt Test stores a string literal streamed into a row as a QString, so literals and the
        // computed paths fit the same column.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("iconSize"); // 0: not a bitmap icon
        QTest::newRow("program") << "bin/q_snap" << 0;
        QTest::newRow("desktop entry") << "share/applications/q_snap.desktop" << 0;
        QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/q_snap.svg" << 0;
        // Both %1 take the one argument: 48 gives share/icons/hicolor/48x48/apps/q_snap.png, whose
        // bitmap must then measure 48 by 48.
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QTest::addRow("icon %d", size) << QStringLiteral("share/icons/hicolor/%1x%1/apps/q_snap.png").arg(size) << size;
        QTest::newRow("AppStream metainfo") << MetainfoPath << 0;
        QTest::newRow("manual page") << "share/man/man1/q_snap.1.gz" << 0;
        QTest::newRow("copyright") << "share/doc/q-snap/copyright" << 0;
        QTest::newRow("changelog") << "share/doc/q-snap/changelog.gz" << 0;
        QTest::newRow("GNOME Shell extension") << GnomeExtensionPath + "/extension.js" << 0;
        QTest::newRow("GNOME Shell extension's metadata") << GnomeExtensionPath + "/metadata.json" << 0;
    }

    // In the install tree and, under /usr, in the package.
    void installedFile()
    {
        QFETCH(QString, path);
        QFETCH(int, iconSize);
        const QFileInfo installed(prefix + u'/' + path);
        QVERIFY2(installed.isFile(), qPrintable(installed.filePath()));
        if (path.startsWith(QStringLiteral("bin/")))
            QVERIFY(installed.isExecutable());
        // An unreadable image gives an invalid QSize, which fails the comparison too.
        if (iconSize)
            QCOMPARE(QImageReader(installed.filePath()).size(), QSize(iconSize, iconSize));
        // The space before and the newline after make the whole path match; without the newline,
        // bin/q_snap would also be found inside a longer file name.
        QVERIFY2(packageListing.contains(QStringLiteral(" ./usr/") + path + u'\n'), qPrintable(packageListing));
    }

    void desktopEntry()
    {
        const QString entry = prefix + QStringLiteral("/share/applications/q_snap.desktop");
        const Run validate = run(QStringLiteral("desktop-file-validate"), {entry});
        // The validator can print warnings and still exit with 0, so its output must be empty as
        // well.
        QVERIFY2(validate.exitCode == 0 && validate.output.isEmpty(), qPrintable(validate.output));
        const QString text = readText(entry);
        QCOMPARE(field(text, QStringLiteral("Name"), u'='), QStringLiteral("q_snap"));
        QCOMPARE(field(text, QStringLiteral("Comment"), u'='), QStringLiteral("簡単でシンプルなスクリーンキャプチャです。"));
        // KWin matches the entry to the running program by the absolute path of Exec.
        QCOMPARE(field(text, QStringLiteral("Exec"), u'='), prefix + QStringLiteral("/bin/q_snap"));
        // KWin opens its screenshot interface to a program whose desktop entry lists it here.
        // Splitting at commas demands the exact name, not a longer one that contains it.
        QVERIFY(field(text, QStringLiteral("X-KDE-DBUS-Restricted-Interfaces"), u'=')
                    .split(u',')
                    .contains(QStringLiteral("org.kde.KWin.ScreenShot2")));
        QCOMPARE(field(text, QStringLiteral("Icon"), u'='), QStringLiteral("q_snap"));
        QVERIFY(field(text, QStringLiteral("Categories"), u'=').split(u';').contains(QStringLiteral("Graphics")));
    }

    // Installed under /usr by the package, the entry names /usr/bin/q_snap.
    void packagedDesktopEntryNamesTheInstalledProgram()
    {
        const QString root = work.filePath(QStringLiteral("unpacked"));
        // -x unpacks the files without installing the package, so it needs no root rights and runs
        // no maintainer scripts.
        const Run unpack = run(QStringLiteral("dpkg-deb"), {"-x", package, root});
        QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.output));
        const QString text = readText(root + QStringLiteral("/usr/share/applications/q_snap.desktop"));
        QCOMPARE(field(text, QStringLiteral("Exec"), u'='), QStringLiteral("/usr/bin/q_snap"));
    }

    // The extension serves only the program installed with it: the install tree's, or
    // the package's /usr/bin/q_snap.
    void gnomeExtensionNamesTheInstalledProgram_data()
    {
        // An empty root means the install tree; otherwise the package is unpacked into that folder
        // first.
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("program");
        QTest::newRow("install tree") << QString() << prefix + QStringLiteral("/bin/q_snap");
        QTest::newRow("package") << work.filePath(QStringLiteral("unpacked-extension")) << QStringLiteral("/usr/bin/q_snap");
    }

    void gnomeExtensionNamesTheInstalledProgram()
    {
        QFETCH(QString, root);
        QFETCH(QString, program);
        QString metadata = prefix + u'/' + GnomeExtensionPath + QStringLiteral("/metadata.json");
        if (!root.isEmpty()) {
            const Run unpack = run(QStringLiteral("dpkg-deb"), {"-x", package, root});
            QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.output));
            metadata = root + QStringLiteral("/usr/") + GnomeExtensionPath + QStringLiteral("/metadata.json");
        }
        QJsonParseError error;
        // A missing file arrives as empty text, which the parser reports as an error. JSON that is
        // not an object gives an empty one, whose absent keys read as empty strings and fail the
        // comparisons below.
        const QJsonObject fields = QJsonDocument::fromJson(readText(metadata).toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        QCOMPARE(fields[u"q_snap-executable"].toString(), program);
        // GNOME Shell loads an extension only from the folder named by its uuid.
        QCOMPARE(fields[u"uuid"].toString(), GnomeExtensionPath.section(u'/', -1));
        // Made for the GNOME Shell installed here: it declares that shell's version, and is
        // an ES module where the shell loads one (45 and later).
        const QRegularExpressionMatch shell =
            QRegularExpression(QStringLiteral("GNOME Shell (\\d+)\\.")).match(run(QStringLiteral("gnome-shell"), {"--version"}).output);
        // For "GNOME Shell 46.2" the capture is "46", the major version.
        QVERIFY2(shell.hasMatch(), "GNOME Shell is not installed: run scripts/install-deps.sh");
        // The array must hold the version as a string: "46" matches, the number 46 does not.
        QVERIFY(fields[u"shell-version"].toArray().contains(shell.captured(1)));
        const QString script = readText(QFileInfo(metadata).path() + QStringLiteral("/extension.js"));
        // Checked both ways: from 45 on the export must be there, and before that it must be
        // absent. The leading newline asks for it at the start of a line.
        QCOMPARE(script.contains(QStringLiteral("\nexport default class ")), shell.captured(1).toInt() >= 45);
    }

    void metainfo()
    {
        const QString path = prefix + u'/' + MetainfoPath;
        // With --no-net no links are looked up, so the result does not depend on the network.
        const Run validate = run(QStringLiteral("appstreamcli"), {"validate", "--no-net", "--pedantic", path});
        QVERIFY2(validate.exitCode == 0, qPrintable(validate.output));
        const QString text = readText(path);
        // These are plain text searches, so spacing and attribute order in the XML count. The tag
        // is left open here because more attributes may follow the version.
        QVERIFY(text.contains(QStringLiteral("<release version=\"1.0.2.0\"")));
        QVERIFY(text.contains(QStringLiteral("簡単でシンプルなスクリーンキャプチャです。")));
        QVERIFY(text.contains(QStringLiteral("<launchable type=\"desktop-id\">q_snap.desktop</launchable>")));
        QVERIFY(text.contains(QStringLiteral("<url type=\"homepage\">" QSNAP_HOMEPAGE "</url>")));
        QVERIFY(text.contains(QStringLiteral("screenshot.png</image>")));
    }

    void packageFields_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("name") << "Package" << "q-snap";
        QTest::newRow("version") << "Version" << QSNAP_VERSION;
        QTest::newRow("section") << "Section" << "graphics";
        QTest::newRow("maintainer") << "Maintainer" << QSNAP_AUTHOR " <" QSNAP_EMAIL ">";
        QTest::newRow("home page") << "Homepage" << QSNAP_HOMEPAGE;
        // Asked of dpkg at run time, so the test holds on whatever architecture the package is
        // built for.
        QTest::newRow("architecture")
            << "Architecture" << run(QStringLiteral("dpkg"), {"--print-architecture"}).output.trimmed();
    }

    void packageFields()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(field(packageInfo, key, u':'), value);
    }

    void packageDependencies_data()
    {
        QTest::addColumn<QStringList>("dependency"); // how a Depends item starts, one of these
        // Found by dpkg-shlibdeps from the program's libraries.
        QTest::newRow("C library") << QStringList{"libc6 (>="};
        QTest::newRow("Qt widgets") << QStringList{"libqt6widgets6 (>="};
        QTest::newRow("xcb shared memory") << QStringList{"libxcb-shm0"};
        // Renamed in Debian 13 for the 64-bit time_t.
        QTest::newRow("GIO") << QStringList{"libglib2.0-0 (>=", "libglib2.0-0t64 (>="};
        // Loaded at run time, so declared by hand.
        QTest::newRow("Japanese gothic font") << QStringList{"fonts-ipafont-gothic | fonts-noto-cjk"};
        QTest::newRow("MIME database") << QStringList{"shared-mime-info"};
    }

    void packageDependencies()
    {
        QFETCH(QStringList, dependency);
        // Splitting at ", " keeps alternatives joined by " | " together as one item, which the
        // font row relies on.
        const QStringList depends = field(packageInfo, QStringLiteral("Depends"), u':').split(QStringLiteral(", "));
        // One match between an item and a listed start is enough. "libc6 (>= 2.34)" passes for
        // "libc6 (>=", so the minimum version may change freely, while the bracket keeps out
        // packages such as libc6-dev.
        const bool declared = std::any_of(depends.begin(), depends.end(), [&](const QString &item) {
            return std::any_of(dependency.begin(), dependency.end(),
                               [&](const QString &start) { return item.startsWith(start); });
        });
        QVERIFY2(declared, qPrintable(depends.join(u'\n')));
    }

    void lintianFindsNoErrors()
    {
        const Run lintian = run(QStringLiteral("lintian"), {package});
        QVERIFY2(lintian.exitCode == 0, qPrintable(lintian.output));
        // Lintian starts error lines with "E: "; warnings, which start with "W: ", are not
        // collected.
        const QStringList errors = lintian.output.split(u'\n').filter(QRegularExpression(QStringLiteral("^E: ")));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    }
};

// Starts a QCoreApplication, so the tests run without a display; reading an image's size needs
// none.
QTEST_GUILESS_MAIN(InstallTest)
#include "tst_install.moc"
