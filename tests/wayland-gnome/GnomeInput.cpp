#include "GnomeInput.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace qsnap::test {

namespace {

const QString Service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString SessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");

// The kernel's button codes, which mutter takes.
constexpr int BtnLeft = 0x110;
constexpr int BtnRight = 0x111;
constexpr int BtnMiddle = 0x112;

int evdevButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton:
        return BtnRight;
    case Qt::MiddleButton:
        return BtnMiddle;
    default:
        return BtnLeft;
    }
}

// Far beyond any screen: the pointer stops at its edge.
constexpr double Beyond = 100000;
// A bound for failures only.
constexpr int WaitLimit = 60000;
// Shift: a key that does nothing on its own.
constexpr quint32 XkShiftL = 0xffe1;

} // namespace

GnomeInput::GnomeInput(QSize screen) : bus_(QDBusConnection::sessionBus()), screen_(screen)
{
    const QDBusMessage created = bus_.call(QDBusMessage::createMethodCall(
        Service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), Service, QStringLiteral("CreateSession")));
    if (created.type() != QDBusMessage::ReplyMessage) {
        error_ = created.errorMessage();
        return;
    }
    session_ = created.arguments().value(0).value<QDBusObjectPath>().path();
    if (session_.isEmpty() || !call(QStringLiteral("Start"), {})) {
        error_ = QStringLiteral("the remote desktop session did not start: ") + error_;
        return;
    }
    // Mutter drops the first key of a new session. Its pointer comes into being with the
    // first move, and only then do clients take the seat's pointer: mutter 48 tells a
    // client that took it after the pointer came over its window nothing until the
    // pointer moves again. Moved once now, the pointer is there before the tests' windows.
    ready_ = key(XkShiftL) && moveTo(QPoint(screen_.width() - 1, screen_.height() - 1));
}

GnomeInput::~GnomeInput()
{
    if (!session_.isEmpty())
        call(QStringLiteral("Stop"), {});
}

bool GnomeInput::call(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(Service, session_, SessionInterface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = bus_.call(message);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    error_ = method + QStringLiteral(": ") + reply.errorMessage();
    return false;
}

std::optional<QPoint> GnomeInput::shellPointer() const
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                                          QStringLiteral("org.gnome.Shell"), QStringLiteral("Eval"));
    message.setArguments({QStringLiteral("global.get_pointer().slice(0, 2)")});
    const QDBusMessage reply = bus_.call(message);
    if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool())
        return std::nullopt;
    const QJsonArray at = QJsonDocument::fromJson(reply.arguments().value(1).toString().toUtf8()).array();
    if (at.size() != 2)
        return std::nullopt;
    return QPoint(at.at(0).toInt(), at.at(1).toInt());
}

bool GnomeInput::moveTo(QPoint point)
{
    // Mutter keeps the pointer on the screen, its last pixel included.
    const QPoint corner(screen_.width() - 1, screen_.height() - 1);
    if (!call(QStringLiteral("NotifyPointerMotionRelative"), {Beyond, Beyond})
        || !call(QStringLiteral("NotifyPointerMotionRelative"),
                 {double(point.x() - corner.x()), double(point.y() - corner.y())}))
        return false;
    // Where the shell evaluates (unsafe mode), the move is waited for until the shell
    // has the pointer there: mutter takes the motion in a thread of its own.
    if (!shellPointer())
        return true;
    if (QTest::qWaitFor([&] { return shellPointer() == point; }, WaitLimit))
        return true;
    error_ = QStringLiteral("the shell has the pointer at (%1, %2), not at (%3, %4)")
                 .arg(shellPointer().value_or(QPoint()).x()).arg(shellPointer().value_or(QPoint()).y())
                 .arg(point.x()).arg(point.y());
    return false;
}

bool GnomeInput::press(Qt::MouseButton button)
{
    return call(QStringLiteral("NotifyPointerButton"), {evdevButton(button), true});
}

bool GnomeInput::release(Qt::MouseButton button)
{
    return call(QStringLiteral("NotifyPointerButton"), {evdevButton(button), false});
}

bool GnomeInput::click(QPoint point, Qt::MouseButton button)
{
    return moveTo(point) && press(button) && release(button);
}

bool GnomeInput::key(quint32 keysym)
{
    return call(QStringLiteral("NotifyKeyboardKeysym"), {keysym, true})
           && call(QStringLiteral("NotifyKeyboardKeysym"), {keysym, false});
}

} // namespace qsnap::test
