// The home page link against real XDG association files: a small script stands in
// for the browser and records the arguments it was started with.
#include "BuildSettings.h"
#include "ModalDriver.h"
#include "TestApplication.h"
#include "app/MainForm.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// With this argument the test program runs clickHomePage() instead of the tests.
const QString ChildMode = QStringLiteral("--click-home-page");
const QString DesktopId = QStringLiteral("qsnap-test-browser.desktop");
// The desktop file's name serves as the class name that the ".htm" lookup returns, so the command
// is looked up beneath it. DesktopId has to be defined first, since constants in one file are
// initialised in order.
const QString CommandKey = DesktopId + QStringLiteral("\\shell\\open\\command");

// Where the default ".htm" handler comes from in a case.
enum class Association { None, MimeAppsDefault, DeclaredOnly };

// What the child saw: both lookups, then the click.
struct Outcome {
    bool classFound = false;
    QString className;
    bool commandFound = false;
    QString command;
    bool messageShown = false;
    QString messageCaption;
    QString messageText;
};

// The child: one lookup and one click of "HomePageへ" in a fresh process.
int clickHomePage(int argc, char **argv)
{
    QApplication app(argc, argv);
    qsnap::TApplication application;
    application.Title = QStringLiteral("q_snap");
    // The global pointer is set before the main form is built, so the form's code can already use
    // it.
    qsnap::Application = &application;
    TMainForm form;

    QJsonObject seen;
    QString className;
    // Each lookup reports twice, by its return value and through the string. The parent needs
    // both, since a command that is too long counts as found but reads as empty.
    seen[QStringLiteral("classFound")] = form.ReadRegistryDefault(QStringLiteral(".htm"), className);
    seen[QStringLiteral("className")] = className;
    QString command;
    seen[QStringLiteral("commandFound")] = form.ReadRegistryDefault(CommandKey, command);
    seen[QStringLiteral("command")] = command;

    qsnap::test::MessageBoxSeen box;
    // This is queued before the click, because a message box would hold up HP1Click() until it is
    // answered.
    qsnap::test::answerMessageBox(&box);
    form.HP1Click(&form);
    // The caption stays a null string until a message box has been seen, so it doubles as the sign
    // that one appeared.
    seen[QStringLiteral("messageShown")] = !box.caption.isNull();
    seen[QStringLiteral("messageCaption")] = box.caption;
    seen[QStringLiteral("messageText")] = box.text;
    QFile out;
    // The parent parses the whole of standard output as one JSON document, so nothing else may be
    // printed there.
    out.open(stdout, QIODevice::WriteOnly);
    out.write(QJsonDocument(seen).toJson(QJsonDocument::Compact));
    return 0;
}

// A script that writes its arguments, NUL-separated, to `record`, in one rename.
void writeRecorder(const QString &path, const QString &record)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile script(path);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The quotes keep the path one word in the shell, even if it contains spaces.
    const QString quoted = u'\'' + record + u'\'';
    // printf repeats its format for each argument, so each one ends with a NUL. The output goes to
    // a .part file that is then renamed, so a reader that finds the record finds it complete.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\0' \"$@\" > %1.part && mv %1.part %1\n")
                     .arg(quoted)
                     .toUtf8());
    // The script must be closed before it is started: its text has to be on disk, and Linux
    // refuses to run a file that is still open for writing.
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
}

void writeFile(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// The Exec line `start` --xxx…x %u, of exactly `bytes` bytes.
QString padTo(const QString &start, qsizetype bytes)
{
    // The length is counted in UTF-8 bytes, not characters, and the 3 stands for the closing "
    // %u". With a start of 40 bytes and 259 wanted, head has 43 bytes, 213 x's follow, and 43 +
    // 213 + 3 = 259.
    const QString head = start + QStringLiteral(" --");
    return head + QString(bytes - head.toUtf8().size() - 3, u'x') + QStringLiteral(" %u");
}

} // namespace

// Each row builds a private set of XDG folders and runs this same program again as a child whose
// environment points to them. The child does the lookups and the click and reports in JSON; the
// parent compares that report and the recorder's file with the row. A separate process is used so
// that the environment is in place before Qt starts.
class HomePageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The folder holding this file is linked into each case's data folder, and without it .htm
        // would not be known as text/html.
        QVERIFY2(QFileInfo::exists(QStringLiteral("/usr/share/mime/mime.cache")),
                 "shared-mime-info is needed to know the content type of .htm files");
    }

    void homePageClick_data()
    {
        QTest::addColumn<Association>("association");
        // Exec line of the test browser's entry; "@" stands for the test's folder.
        QTest::addColumn<QString>("exec");
        // When not 0, the Exec line is padded with a switch to this many bytes.
        QTest::addColumn<int>("paddedTo");
        // The entry's Terminal key; empty: none.
        QTest::addColumn<QString>("terminal");
        // When false, the row expects the message with the address instead, and no record.
        QTest::addColumn<bool>("browserStarted");

        const QString recorder = QStringLiteral("@/bin/record-args");
        QTest::newRow("plain program") << Association::MimeAppsDefault << recorder << 0 << QString() << true;
        QTest::newRow("placeholder is dropped, url appended")
            << Association::MimeAppsDefault << recorder + QStringLiteral(" --new-window %u") << 0 << QString() << true;
        QTest::newRow("handler declared for text/html, no default set")
            << Association::DeclaredOnly << recorder + QStringLiteral(" %U") << 0 << QString() << true;
        // The command is cut at its first space, which leaves a path ending in "/dir" that names
        // no program.
        QTest::newRow("program path with a space is cut inside the path")
            << Association::MimeAppsDefault << QStringLiteral("\"@/dir with space/record-args\" %u") << 0 << QString()
            << false;
        QTest::newRow("no association") << Association::None << QString() << 0 << QString() << false;
        QTest::newRow("program does not exist")
            << Association::MimeAppsDefault << QStringLiteral("@/bin/no-such-browser %u") << 0 << QString() << false;
        // 259 bytes and the closing NUL fill a buffer of 260 exactly; one byte more, as in the
        // next row, no longer fits.
        QTest::newRow("Exec of 259 bytes fits the buffer")
            << Association::MimeAppsDefault << recorder << 259 << QString() << true;
        QTest::newRow("Exec of 260 bytes reads as empty")
            << Association::MimeAppsDefault << recorder << 260 << QString() << false;
        // A terminal program (Debian's vim.desktop) is no browser: as if none were there.
        QTest::newRow("declared handler asks for a terminal")
            << Association::DeclaredOnly << recorder + QStringLiteral(" %F") << 0 << QStringLiteral("true") << false;
        QTest::newRow("default handler asks for a terminal")
            << Association::MimeAppsDefault << recorder + QStringLiteral(" %F") << 0 << QStringLiteral("true") << false;
        QTest::newRow("handler says it needs no terminal")
            << Association::MimeAppsDefault << recorder + QStringLiteral(" %u") << 0 << QStringLiteral("false") << true;
    }

    void homePageClick()
    {
        QFETCH(Association, association);
        QFETCH(QString, exec);
        QFETCH(int, paddedTo);
        QFETCH(QString, terminal);
        QFETCH(bool, browserStarted);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString dir = root.path();
        // The folder goes in before the padding, because its length is part of the byte count.
        exec.replace(u'@', dir);
        if (paddedTo)
            exec = padTo(exec, paddedTo);
        const QString record = dir + QStringLiteral("/args");
        writeRecorder(dir + QStringLiteral("/bin/record-args"), record);
        // Both scripts write to the same record, so a start through either path would be noticed.
        writeRecorder(dir + QStringLiteral("/dir with space/record-args"), record);

        // Only the content types come from the system; every association is the test's.
        QDir().mkpath(dir + QStringLiteral("/data-dirs"));
        // XDG_DATA_DIRS is replaced below, which would also hide the system's content types, so
        // they are linked in.
        QVERIFY(QFile::link(QStringLiteral("/usr/share/mime"), dir + QStringLiteral("/data-dirs/mime")));
        QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Test browser\n"
                                       "Exec=%1\nMimeType=text/html;\n")
                            .arg(exec);
        if (!terminal.isEmpty())
            entry += QStringLiteral("Terminal=%1\n").arg(terminal);
        // For Association::None neither branch runs, so the entry is never written and no handler
        // exists.
        if (association == Association::MimeAppsDefault) {
            writeFile(dir + QStringLiteral("/data-home/applications/") + DesktopId, entry);
            writeFile(dir + QStringLiteral("/config-home/mimeapps.list"),
                      QStringLiteral("[Default Applications]\ntext/html=%1\n").arg(DesktopId));
        } else if (association == Association::DeclaredOnly) {
            // As a package installs it: the entry and the desktop database's index.
            writeFile(dir + QStringLiteral("/data-dirs/applications/") + DesktopId, entry);
            writeFile(dir + QStringLiteral("/data-dirs/applications/mimeinfo.cache"),
                      QStringLiteral("[MIME Cache]\ntext/html=%1;\n").arg(DesktopId));
        }

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), dir + QStringLiteral("/home"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config-home"));
        // This folder is never created; naming it keeps the machine's own configuration out of the
        // lookup.
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir + QStringLiteral("/config-dirs"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/data-home"));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), dir + QStringLiteral("/data-dirs"));
        // The child can then run without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess child;
        child.setProcessEnvironment(environment);
        // Warnings go to the test's own error output and stay out of the JSON.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {ChildMode});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        const QJsonObject seen = QJsonDocument::fromJson(child.readAllStandardOutput()).object();
        // Output that can't be parsed gives an empty object, which would otherwise read as false
        // and empty values below.
        QVERIFY(!seen.isEmpty());

        const QString address = QString::fromUtf8(QSNAP_HOMEPAGE);
        // An entry with Terminal=true counts as not registered, so its lookups must find nothing.
        const bool registered = association != Association::None && terminal != u"true";
        // The first word of Exec has to be an existing program. For the missing program and the
        // path with a space neither branch applies, and only the message is checked.
        if (registered && QFileInfo::exists(exec.section(u' ', 0, 0))) {
            // The entry is usable: both keys are found, and the command is the Exec
            // line unless it does not fit the buffer.
            QCOMPARE(seen[QStringLiteral("classFound")].toBool(), true);
            QCOMPARE(seen[QStringLiteral("className")].toString(), DesktopId);
            QCOMPARE(seen[QStringLiteral("commandFound")].toBool(), true);
            QCOMPARE(seen[QStringLiteral("command")].toString(), exec.toUtf8().size() < 260 ? exec : QString());
        } else if (!registered) {
            QCOMPARE(seen[QStringLiteral("classFound")].toBool(), false);
            QCOMPARE(seen[QStringLiteral("className")].toString(), QString());
        }

        if (browserStarted) {
            QCOMPARE(seen[QStringLiteral("messageShown")].toBool(), false);
            // The browser runs on its own and may still be writing when the child has ended, so
            // the record is waited for.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 10000);
            QFile recorded(record);
            QVERIFY(recorded.open(QIODevice::ReadOnly));
            // The record must hold the address and its NUL alone. Switches in the Exec line, such
            // as --new-window or the padding, do not reach the program.
            QCOMPARE(recorded.readAll(), address.toUtf8() + '\0');
        } else {
            QCOMPARE(seen[QStringLiteral("messageShown")].toBool(), true);
            QCOMPARE(seen[QStringLiteral("messageCaption")].toString(), QStringLiteral("q_snap"));
            QCOMPARE(seen[QStringLiteral("messageText")].toString(), address + QStringLiteral("へ着てください。"));
            QVERIFY(!QFileInfo::exists(record));
        }
    }
};

int main(int argc, char **argv)
{
    // This is decided before a QApplication is made, because clickHomePage() makes its own and a
    // process may have only one.
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == ChildMode)
        return clickHomePage(argc, argv);
    QApplication app(argc, argv);
    qsnap::TApplication application;
    application.Title = QStringLiteral("q_snap");
    qsnap::Application = &application;
    HomePageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_homepage.moc"
