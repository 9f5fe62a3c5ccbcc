#include "CaptionedMessageBox.h"

#include "WindowFrame.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>

namespace qsnap {

namespace {

// A window manager writes the caption between the window icon and up to three buttons,
// each about as wide as the title bar is high, and keeps some room around the text:
// openbox's default theme needs nearly six such boxes beside the text.
constexpr int TitleBarBoxes = 6;

int captionWidth(QWidget *box)
{
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    int titleBar = ExpectedFrameMargins(box).top();
    if (titleBar <= 0)
        titleBar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
    return QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + TitleBarBoxes * titleBar;
}

} // namespace

void CaptionedMessageBox::showEvent(QShowEvent *event)
{
    QMessageBox::showEvent(event);
    const int missing = captionWidth(this) - width();
    auto *text = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (missing <= 0 || !text)
        return;
    // QMessageBox sizes itself from its parts at every layout request: the text gets
    // the room, before the window is mapped, and the box stays centred where it was.
    text->setMinimumWidth(text->width() + missing);
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
    move(pos() - QPoint(missing / 2, 0));
}

} // namespace qsnap
