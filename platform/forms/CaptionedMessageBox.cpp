#include "forms/CaptionedMessageBox.h"

#include "forms/QtDialogParts.h"
#include "forms/WindowFrame.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace qsnap {

namespace {

// A window manager writes the caption between the window icon and up to three buttons,
// each about as wide as the title bar is high, and keeps some room around the text:
// openbox's default theme needs nearly six such boxes beside the text.
constexpr int TitleBarBoxes = 6;

// The screen of the window the box belongs to, where the user is looking.
QScreen *ownerScreen(QWidget *box)
{
    if (QWidget *owner = box->parentWidget())
        return owner->window()->screen();
    return QGuiApplication::primaryScreen();
}

} // namespace

int captionRoom(QWidget *window)
{
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    int titleBar = expectedFrameMargins(window).top();
    if (titleBar <= 0)
        titleBar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return QFontMetrics(titleFont).horizontalAdvance(window->windowTitle()) + TitleBarBoxes * titleBar;
}

void CaptionedMessageBox::showEvent(QShowEvent *event)
{
    QMessageBox::showEvent(event);
    const int missing = captionRoom(this) - width();
    auto *text = findChild<QLabel *>(qtDialogPart::MessageText);
    if (missing > 0 && text) {
        // QMessageBox sizes itself from its parts at every layout request: the text
        // gets the room, before the window is mapped.
        text->setMinimumWidth(text->width() + missing);
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &request);
    }
    // Still before the window is mapped, so the window system never sees another place.
    if (QScreen *screen = ownerScreen(this)) {
        const QRect area = screen->geometry();
        const QMargins frame = expectedFrameMargins(this);
        const QSize outer = size().grownBy(frame);
        const QPoint outerTopLeft(area.x() + std::max(0, (area.width() - outer.width()) / 2),
                                  area.y() + std::max(0, (area.height() - outer.height()) / 2));
        // The box's own geometry is inside the frame.
        setGeometry(QRect(outerTopLeft + QPoint(frame.left(), frame.top()), size()));
    }
}

} // namespace qsnap
