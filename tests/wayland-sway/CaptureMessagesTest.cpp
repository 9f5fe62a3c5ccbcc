// What the Wayland backends tell the user for each way a capture can go wrong, and
// which answers are no failure at all (Escape): every message says in Japanese what
// is missing or went wrong and what to do, with no D-Bus text of its own.
#include "FakeDisplay.h"
#include "TestApplication.h"
#include "desktop/CaptureError.h"
#include "desktop/wayland/GnomeDesktop.h"
#include "desktop/wayland/KWinScreenShot.h"
#include "desktop/wayland/PortalDesktop.h"
#include "desktop/wayland/ScreenCopy.h"
#include "desktop/wayland/Slurp.h"
#include "forms/Application.h"

#include <QDBusMessage>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace qsnap;

namespace {

// A failure to report, or null where the capture is only called off.
using Cause = std::function<std::exception_ptr()>;

// Builds the error reply in memory, so neither a bus nor a desktop service has to run. The
// backends' own callFailure functions then read it as they would a reply from the bus.
QDBusMessage busError(const char *name, const char *message)
{
    return QDBusMessage::createError(QString::fromLatin1(name), QString::fromLatin1(message));
}

// Wraps the reason found by kwin::callFailure the way a failed grab is reported, so the expected
// texts of these rows have two parts: the grab's opening up to the colon, then the reason.
std::exception_ptr kwinGrab(const char *name, const char *message)
{
    return std::make_exception_ptr(
        ECaptureError::grabFailed("KWin", kwin::callFailure(busError(name, message)).toStdString()));
}

// The counterpart of kwinGrab for a failed pick: gnome::callFailure gives the reason and
// pickFailed puts the opening before it.
std::exception_ptr gnomePick(const char *name, const char *message)
{
    return std::make_exception_ptr(ECaptureError::pickFailed("GNOME Shell", gnome::callFailure(busError(name, message))));
}

// Runs the portal backend's reading of an answer without a portal. `response` is the portal's own
// code: 1 for cancelled by the user, 2 for ended in some other way. `missing` names the tools that
// were not found.
std::exception_ptr portalAnswer(uint response, const QVariantMap &results, bool wlroots, const QStringList &missing = {})
{
    const portal::Answer answer = portal::readAnswer(response, results, wlroots, missing);
    // A chosen picture must not come back as null, which messages() takes for a capture called
    // off: a row expecting no message would then pass wrongly.
    if (answer.kind == portal::Answer::Kind::Chosen)
        return std::make_exception_ptr(std::runtime_error("a picture was chosen"));
    // Null when the answer counts as called off.
    return answer.failure;
}

std::exception_ptr slurp(QProcess::ExitStatus status, int exitCode, const char *output, const char *errors)
{
    const sway::SlurpAnswer answer = sway::readSlurpAnswer(status, exitCode, output, errors);
    // As in portalAnswer, a choice becomes an error of its own; the window's number in the text
    // shows up in the failed comparison.
    if (answer.kind == sway::SlurpAnswer::Kind::Chosen)
        return std::make_exception_ptr(std::runtime_error("window " + std::to_string(answer.window)));
    return answer.failure;
}

// An answer with a code and nothing more, unlike refusedCall, which adds the name of a bus error.
const QVariantMap NoResults;

// What q_snap's screen reader makes of the Wayland display at `socket` (a path;
// nothing listens there when empty); a time-out of 300 ms.
std::exception_ptr screenRead(const QString &socket)
{
    // A fresh directory, so the path "nobody" inside it names no socket and the connection fails.
    QTemporaryDir dir;
    const QByteArray display = socket.isEmpty() ? dir.filePath(QStringLiteral("nobody")).toLocal8Bit() : socket.toLocal8Bit();
    // The environment belongs to the whole process: without putting the old value back, later rows
    // would look for the display of this one.
    const QByteArray kept = qgetenv("WAYLAND_DISPLAY");
    qputenv("WAYLAND_DISPLAY", display);
    std::exception_ptr failure;
    try {
        // A new reader for each call, so no connection from an earlier row is reused and the
        // display just set is the one it meets.
        sway::ScreenCopy().capture(QRect(0, 0, 16, 16), 1, 300);
    } catch (...) {
        // Keeps the exception alive past the handler. If the read succeeds, `failure` stays null
        // and the row fails, since each row that reads the screen expects a message.
        failure = std::current_exception();
    }
    // Reached after a throw as well, because the handler above catches everything.
    qputenv("WAYLAND_DISPLAY", kept);
    return failure;
}

// What the reader makes of a display that never answers, or hangs up at once.
std::exception_ptr screenReadFrom(bool hangUp)
{
    // Must live until screenRead returns: its destructor closes the listening socket, and it takes
    // connections from this thread's event loop while the reader waits.
    const qsnap::test::FakeDisplay display(hangUp);
    if (!display.ready())
        return std::make_exception_ptr(std::runtime_error("no socket for the fake display"));
    return screenRead(QString::fromLocal8Bit(display.path()));
}

// slurp looked for where no program is.
std::exception_ptr slurpMissing()
{
    const QByteArray kept = qgetenv("PATH");
    QTemporaryDir empty;
    // A PATH of one empty directory hides a slurp that is installed on the machine.
    qputenv("PATH", empty.path().toLocal8Bit());
    std::exception_ptr failure;
    try {
        sway::Slurp::program();
    } catch (...) {
        failure = std::current_exception();
    }
    qputenv("PATH", kept);
    return failure;
}

// The results of a portal call that failed on the bus itself: the error's name stored under
// BusErrorKey, from which readAnswer tells a missing portal from one without the screenshot
// method.
QVariantMap refusedCall(const char *name)
{
    return {{portal::BusErrorKey, QString::fromLatin1(name)}};
}

} // namespace

// Lets a Cause travel through the test table, which stores its cells as QVariant. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(Cause)

class CaptureMessagesTest : public QObject {
    Q_OBJECT

private slots:
    // Each row holds a function, not a finished exception, so sockets and environment changes
    // happen only while that row runs. The closing "." of the expected texts comes with
    // ReportText: ScreenCopyTest compares the same display message from what() without it.
    void messages_data()
    {
        QTest::addColumn<Cause>("cause");
        QTest::addColumn<QString>("shown"); // empty: no message, the capture is called off

        // Does not go through kwinGrab, because a missing service is reported by
        // screenshotsUnavailable, with another opening.
        QTest::newRow("KWin without its screenshot service")
            << Cause([] {
                   return std::make_exception_ptr(ECaptureError::screenshotsUnavailable(
                       "KWin", kwin::callFailure(busError("org.freedesktop.DBus.Error.ServiceUnknown",
                                                          "The name org.kde.KWin.ScreenShot2 was not provided by "
                                                          "any .service files"))
                                   .toStdString()));
               })
            << "KWin の画面取り込みが使えません: この KWin は q_snap の使う画面取り込みの機能 (ScreenShot2) "
               "を提供していません。KWin 5.23 以降が、OpenGL で画面を合成しているときにだけ提供します.";
        QTest::newRow("KWin silent past the time-out")
            << Cause([] { return kwinGrab("org.freedesktop.DBus.Error.NoReply", "Did not receive a reply."); })
            << "KWin から画面を受け取れませんでした: KWin が応答しません。KWin が動いているか確かめて、もう一度取り込んでください.";
        QTest::newRow("KWin refuses a program it does not know")
            << Cause([] { return kwinGrab("org.kde.KWin.ScreenShot2.Error.NoAuthorized", "The process is not authorized"); })
            << "KWin から画面を受け取れませんでした: KWin が q_snap に画面取り込みを許可していません。q_snap をインストールして "
               "(make install またはパッケージ)、デスクトップのメニューから起動してください.";
        QTest::newRow("KWin's window gone before the grab")
            << Cause([] { return kwinGrab("org.kde.KWin.ScreenShot2.Error.InvalidArea", "Invalid area requested"); })
            << "KWin から画面を受け取れませんでした: 取り込むウィンドウが画面から消えました。もう一度取り込んでください.";
        // A name without a message of its own is shown in brackets, while the English text sent
        // with it must not appear.
        QTest::newRow("KWin with an error of its own")
            << Cause([] { return kwinGrab("org.kde.KWin.ScreenShot2.Error.InternalError", "Failed to take screenshot"); })
            << "KWin から画面を受け取れませんでした: KWin が思いがけないエラー (org.kde.KWin.ScreenShot2.Error.InternalError) "
               "を返しました。もう一度取り込み、続くときはデスクトップにログインし直してください.";

        QTest::newRow("GNOME Shell extension refusing another program")
            << Cause([] { return gnomePick("org.freedesktop.DBus.Error.AccessDenied", "only /usr/bin/q_snap may use org.qsnap.Shell"); })
            << "GNOME Shell でウィンドウを選べませんでした: q_snap の GNOME Shell 拡張機能は、一緒にインストールされた q_snap "
               "にだけ応えます。インストールされた q_snap を起動して取り込んでください.";
        QTest::newRow("GNOME Shell extension turned off")
            << Cause([] { return gnomePick("org.freedesktop.DBus.Error.ServiceUnknown", "The name org.qsnap.Shell was not provided"); })
            << "GNOME Shell でウィンドウを選べませんでした: q_snap の GNOME Shell 拡張機能が応えません。拡張機能を有効にして、"
               "もう一度取り込んでください.";
        QTest::newRow("GNOME Shell holding the pointer")
            << Cause([] { return gnomePick("org.qsnap.Shell.Error.Busy", "another pick is under way"); })
            << "GNOME Shell でウィンドウを選べませんでした: GNOME Shell がほかの操作でマウスを使っています。その操作を終えてから、"
               "もう一度取り込んでください.";
        QTest::newRow("GNOME Shell with an error of its own")
            << Cause([] { return gnomePick("org.qsnap.Shell.Error.Failed", "TypeError: x is undefined"); })
            << "GNOME Shell でウィンドウを選べませんでした: GNOME Shell が思いがけないエラー (org.qsnap.Shell.Error.Failed) "
               "を返しました。もう一度取り込み、続くときはデスクトップにログインし直してください.";

        QTest::newRow("portal not installed")
            << Cause([] { return portalAnswer(2, refusedCall("org.freedesktop.DBus.Error.ServiceUnknown"), false); })
            << "デスクトップ ポータルが見つからないため、画面を取り込めません。xdg-desktop-portal と、デスクトップに合う実装 "
               "(xdg-desktop-portal-gnome、-kde、-wlr など) をインストールしてください.";
        QTest::newRow("portal without a screenshot implementation")
            << Cause([] { return portalAnswer(2, refusedCall("org.freedesktop.DBus.Error.UnknownMethod"), false); })
            << "デスクトップ ポータルに画面取り込みの実装がないため、画面を取り込めません。デスクトップに合う実装 "
               "(xdg-desktop-portal-gnome、-kde、-wlr など) をインストールしてください.";
        QTest::newRow("portal's dialog cancelled") << Cause([] { return portalAnswer(1, NoResults, false); }) << "";
        // The same code 2 and empty results as in "another portal that broke off"; only the
        // wlroots flag makes it Escape.
        QTest::newRow("wlroots portal, Escape") << Cause([] { return portalAnswer(2, NoResults, true); }) << "";
        // Missing tools take precedence over the reading as Escape: the code and flag are those of
        // the row above.
        QTest::newRow("wlroots portal without grim and slurp")
            << Cause([] { return portalAnswer(2, NoResults, true, {"grim", "slurp"}); })
            << "grim と slurp が見つからないため、画面を取り込めません。grim と slurp をインストールしてください.";
        QTest::newRow("wlroots portal without slurp")
            << Cause([] { return portalAnswer(2, NoResults, true, {"slurp"}); })
            << "slurp が見つからないため、ウィンドウを選べません。slurp をインストールしてください.";
        QTest::newRow("another portal that broke off")
            << Cause([] { return portalAnswer(2, NoResults, false); })
            << "デスクトップ ポータルが画面取り込みを途中でやめました。もう一度取り込み、続くときはデスクトップ ポータルの実装 "
               "(xdg-desktop-portal-gnome、-kde、-wlr など) をインストールし直してください.";

        QTest::newRow("sway without slurp")
            << Cause(slurpMissing) << "slurp が見つからないため、ウィンドウを選べません。slurp をインストールしてください.";
        // Exit code 1 is shared with the layer shell row below, so the error text has to tell
        // Escape from a failure.
        QTest::newRow("slurp, Escape")
            << Cause([] { return slurp(QProcess::NormalExit, 1, "", "selection cancelled\n"); }) << "";
        QTest::newRow("slurp on a compositor without layer shell")
            << Cause([] { return slurp(QProcess::NormalExit, 1, "", "compositor doesn't support zwlr_layer_shell_v1\n"); })
            << "このコンポジターは slurp が使う wlr-layer-shell に対応していないため、slurp で画面を取り込めません。"
               "sway など wlroots のコンポジターで使ってください.";
        // The exit status decides here: the code is 0, yet the message speaks of a forced end.
        QTest::newRow("slurp killed")
            << Cause([] { return slurp(QProcess::CrashExit, 0, "", ""); })
            << "slurp が途中で失敗したため、画面を取り込めませんでした (強制終了)。もう一度取り込み、続くときは slurp "
               "をインストールし直してください.";
        QTest::newRow("slurp failing silently")
            << Cause([] { return slurp(QProcess::NormalExit, 3, "", ""); })
            << "slurp が途中で失敗したため、画面を取り込めませんでした (終了コード 3)。もう一度取り込み、続くときは slurp "
               "をインストールし直してください.";
        QTest::newRow("screen read without a Wayland display")
            << Cause([] { return screenRead(QString()); })
            << "sway に問い合わせできません (Wayland のディスプレイに接続できません)。sway のセッションの中から q_snap "
               "を起動してください.";
        // The read gives up after 300 ms, which the message gives as 1 second.
        QTest::newRow("screen read from a compositor that never answers")
            << Cause([] { return screenReadFrom(false); })
            << "sway から画面を受け取れませんでした: sway が 1 秒たっても画面を渡しません。sway が動いているか確かめて、"
               "もう一度取り込んでください.";
        QTest::newRow("screen read from a compositor that hangs up")
            << Cause([] { return screenReadFrom(true); })
            << "sway から画面を受け取れませんでした: sway との接続が切れました。sway が動いているか確かめて、もう一度取り込んで"
               "ください.";
    }

    // Runs the row's cause and compares what the user would see. ReportText is called only for a
    // real failure; null becomes an empty string, which equals the "" of the rows that are called
    // off.
    void messages()
    {
        QFETCH(Cause, cause);
        QFETCH(QString, shown);
        const std::exception_ptr failure = cause();
        QCOMPARE(failure ? TApplication::ReportText(failure) : QString(), shown);
    }

    // A press on slurp's bare-desktop box is an answer, not Escape: the empty capture window.
    void slurpBareDesktopIsAWindowOfNone()
    {
        // Calls readSlurpAnswer directly, since the slurp helper turns a choice into an error. The
        // output "0\n" must give window 0 with the kind Chosen, so a zero handle is not taken for
        // a missing answer.
        const sway::SlurpAnswer answer = sway::readSlurpAnswer(QProcess::NormalExit, 0, "0\n", "");
        QCOMPARE(int(answer.kind), int(sway::SlurpAnswer::Kind::Chosen));
        QCOMPARE(answer.window, WindowHandle(0));
    }
};

QSNAP_TEST_MAIN(CaptureMessagesTest)
#include "CaptureMessagesTest.moc"
