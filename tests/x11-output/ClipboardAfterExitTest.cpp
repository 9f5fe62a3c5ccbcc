// What the clipboard holds once q_snap has ended: with a clipboard manager running,
// the copied picture, handed over as q_snap exits; without one, nothing.
#include "ForeignClient.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <csignal>
#include <memory>

using qsnap::test::runTool;

namespace {

// Whether any client owns the selection `name` now.
bool selectionOwned(const char *name)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11->connection();
    // The 0 asks the server to create a missing atom, so a name nobody has used yet still gets a
    // reply. XCB replies are released with free.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr), &free);
    if (!atom)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr), &free);
    // A failed request counts as not owned.
    return owner && owner->owner != XCB_NONE;
}

// Copies a grab with Ctrl+C in a q_snap of its own and lets it end.
void copyAndExit()
{
    const QString copier = qEnvironmentVariable("QSNAP_COPIER");
    QVERIFY2(!copier.isEmpty(), "QSNAP_COPIER names the program that copies");
    QProcess process;
    process.start(copier, {QStringLiteral("ctrlCPutsTheGrabOnTheClipboard")});
    // The callers look at the clipboard next, so the copier must have ended by then, not merely
    // have copied.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
}

} // namespace

// Both tests go through the same copyAndExit and differ in whether a client owns CLIPBOARD_MANAGER
// meanwhile.
class ClipboardAfterExitTest : public QObject {
    Q_OBJECT

private slots:
    void goneWithoutAClipboardManager()
    {
        // A manager already running on this display would keep the picture and void the test.
        QVERIFY(!selectionOwned("CLIPBOARD_MANAGER"));
        copyAndExit();
        // The X server drops a selection's owner when that client disconnects.
        QVERIFY(!selectionOwned("CLIPBOARD"));
        QVERIFY(!runTool(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "TARGETS", "-o"}));
    }

    void keptByAClipboardManager()
    {
        // The Xfce settings daemon's clipboard manager, on a session bus of its own.
        QProcess bus;
        // dbus-launch prints shell assignments and exits, leaving the bus daemon running. The
        // address and pid are picked out of that text.
        bus.start(QStringLiteral("dbus-launch"), {QStringLiteral("--sh-syntax")});
        QVERIFY(bus.waitForFinished(10000));
        const QString busSettings = QString::fromUtf8(bus.readAllStandardOutput());
        const auto address = QRegularExpression(QStringLiteral("DBUS_SESSION_BUS_ADDRESS='([^']*)'")).match(busSettings);
        const auto busPid = QRegularExpression(QStringLiteral("DBUS_SESSION_BUS_PID=(\\d+)")).match(busSettings);
        QVERIFY2(address.hasMatch() && busPid.hasMatch(), qPrintable(busSettings));
        // The daemon is no child of this QProcess, so it is ended by its pid. Guards run in
        // reverse order, also when a check fails: the manager declared below stops before its bus.
        const auto stopBus = qScopeGuard([&] { kill(busPid.captured(1).toInt(), SIGTERM); });

        QProcess manager;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Set for the manager alone; the test's own environment keeps its bus address.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address.captured(1));
        manager.setProcessEnvironment(environment);
        manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        manager.start(QStringLiteral("xfsettingsd"), {QStringLiteral("--no-daemon")});
        QVERIFY(manager.waitForStarted());
        const auto stopManager = qScopeGuard([&] {
            manager.terminate();
            manager.waitForFinished(5000);
        });
        // A started process does not own the selection at once, and a copier that exits before
        // then would have no manager to hand its picture to.
        QTRY_VERIFY_WITH_TIMEOUT(selectionOwned("CLIPBOARD_MANAGER"), 15000);

        copyAndExit();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("kept.png"));
        QProcess xclip;
        // The picture is binary and goes straight to a file, which identify reads afterwards. The
        // redirection has to be set before the start.
        xclip.setStandardOutputFile(file);
        xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "image/png", "-o"});
        QVERIFY(xclip.waitForFinished(10000));
        QCOMPARE(xclip.exitCode(), 0);
        const auto size = runTool(QStringLiteral("identify"), {"-format", "%m %wx%h", file});
        // The copier has exited, so these bytes can only come from another client. Format and size
        // are compared, not the pixels; a failing identify gives an empty array and so a mismatch.
        QCOMPARE(size.value_or(QByteArray()), QByteArray("PNG 120x90"));
    }
};

QTEST_MAIN(ClipboardAfterExitTest)
#include "ClipboardAfterExitTest.moc"
