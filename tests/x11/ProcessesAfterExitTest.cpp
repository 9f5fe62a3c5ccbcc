// q_snap on a real X session without a D-Bus session bus: once it has ended, no
// process it started remains (libdbus would start dbus-launch and a dbus-daemon for
// the display); with a bus, it still talks to that bus. Its dialogs leave no settings
// in the user's home.
#include "ForeignClient.h"
#include "QSnapDriver.h"
#include "TestApplication.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <csignal>

using namespace qsnap::test;

namespace {

const QString MarkVariable = QStringLiteral("QSNAP_TEST_PROCESS_MARK");

// The processes whose environment carries `mark`: q_snap and whatever it started,
// whoever their parent is now. Each as "PID command line".
QStringList processesMarked(const QString &mark)
{
    const QByteArray entry = (MarkVariable + u'=' + mark).toUtf8();
    QStringList found;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(entry))
            continue;
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        commandLine.open(QIODevice::ReadOnly);
        found << pid + u' ' + QString::fromLocal8Bit(commandLine.readAll().replace('\0', ' ')).trimmed();
    }
    return found;
}

} // namespace

class ProcessesAfterExitTest : public QObject {
    Q_OBJECT

    QTemporaryDir home;

    // q_snap started in a session of `environment`'s making, marked so that what it
    // starts can be found after it has gone; waits for its main window.
    static unsigned long start(QProcess &qsnap, QProcessEnvironment environment, const QString &mark)
    {
        environment.insert(MarkVariable, mark);
        qsnap.setProcessEnvironment(environment);
        qsnap.setProcessChannelMode(QProcess::ForwardedChannels);
        qsnap.start(qEnvironmentVariable("QSNAP_BINARY"), {});
        if (!qsnap.waitForStarted())
            return 0;
        return findWindow({QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                           QString::number(qsnap.processId()), QStringLiteral("--name"), QStringLiteral("^q_snap$")})
            .value_or(0);
    }

    // The environment of a session without a bus: no address, and a runtime folder
    // without a bus socket, as over ssh or under xinit.
    QProcessEnvironment withoutBus() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("HOME"), home.path());
        return environment;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("QSNAP_BINARY"), "QSNAP_BINARY names the q_snap binary");
        QVERIFY(home.isValid());
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("runtime")));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void closedWithoutABusLeavesNothingBehind()
    {
        const QString mark = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QProcess qsnap;
        const unsigned long mainWindow = start(qsnap, withoutBus(), mark);
        QVERIFY(mainWindow != 0);
        // Closed from its frame, as a user closes it: the window manager's Alt+F4.
        QVERIFY(runTool(QStringLiteral("xdotool"),
                        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(mainWindow),
                         QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")}));
        QVERIFY(qsnap.waitForFinished(10000));
        QCOMPARE(qsnap.exitStatus(), QProcess::NormalExit);

        const QStringList left = processesMarked(mark);
        for (const QString &process : left)
            ::kill(process.section(u' ', 0, 0).toInt(), SIGTERM);
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("left running: ") + left.join(QStringLiteral("; "))));
    }

    // Qt's file dialog keeps the folders it visited in the user's QtProject.conf; q_snap
    // neither writes one nor changes one that other programs wrote.
    void dialogsLeaveNoSettings()
    {
        QTemporaryDir user;
        QVERIFY(user.isValid());
        const QDir config(user.filePath(QStringLiteral("config")));
        QVERIFY(config.mkpath(QStringLiteral(".")));
        const QString othersSettings = config.filePath(QStringLiteral("QtProject.conf"));
        const QByteArray written = "[FileDialog]\nhistory=/var\nlastVisited=file:///var\n";
        {
            QFile file(othersSettings);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(written);
        }
        QProcessEnvironment environment = withoutBus();
        environment.insert(QStringLiteral("HOME"), user.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        QProcess qsnap;
        const unsigned long mainWindow = start(qsnap, environment, QUuid::createUuid().toString(QUuid::WithoutBraces));
        QVERIFY(mainWindow != 0);

        // Ctrl+L, a folder visited through the name box, cancelled; then the close box's Alt+F4.
        QVERIFY(runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                                    QString::number(mainWindow), QStringLiteral("key"),
                                                    QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+l")}));
        QTRY_VERIFY_WITH_TIMEOUT(focusedWindow() != mainWindow && focusedWindow() != 0, 10000);
        const unsigned long dialog = focusedWindow();
        QVERIFY(runTool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                    QStringLiteral("5"), QStringLiteral("/usr/share/")}));
        QVERIFY(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), mainWindow, 10000);
        QVERIFY(dialog != mainWindow);
        QVERIFY(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                                                    QStringLiteral("alt+F4")}));
        QVERIFY(qsnap.waitForFinished(10000));

        QFile file(othersSettings);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), written);
        QStringList made;
        QDirIterator files(user.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            made << QDir(user.path()).relativeFilePath(files.next());
        made.sort();
        QCOMPARE(made, QStringList({QStringLiteral("config"), QStringLiteral("config/QtProject.conf")}));
    }

    void withABusItStillUsesIt()
    {
        // A bus of our own for this session, stopped by its PID.
        QProcess bus;
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        QVERIFY(bus.waitForStarted());
        QVERIFY(bus.waitForReadyRead(10000));
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY(!address.isEmpty());

        QProcessEnvironment environment = withoutBus();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        const QString mark = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QProcess qsnap;
        QVERIFY(start(qsnap, environment, mark) != 0);

        QDBusConnection connection = QDBusConnection::connectToBus(address, QStringLiteral("observer"));
        QVERIFY(connection.isConnected());
        const QStringList names = connection.interface()->registeredServiceNames().value();
        bool connected = false;
        for (const QString &name : names)
            connected = connected || connection.interface()->servicePid(name).value() == uint(qsnap.processId());
        QDBusConnection::disconnectFromBus(QStringLiteral("observer"));
        QVERIFY2(connected, "q_snap has a connection on the session bus");

        qsnap.terminate();
        QVERIFY(qsnap.waitForFinished(10000));
        bus.terminate();
        QVERIFY(bus.waitForFinished(10000));
        QCOMPARE(processesMarked(mark), QStringList());
    }
};

QSNAP_TEST_MAIN(ProcessesAfterExitTest)
#include "ProcessesAfterExitTest.moc"
