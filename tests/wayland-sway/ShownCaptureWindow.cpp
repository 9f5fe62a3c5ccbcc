/*
 * Compares the pixels grim reads from the screen with the picture a capture window holds, and
 * describes any mismatch as text, where an empty string means a match. A single check finds the
 * main window through sway, works out which part of the picture is in view, and compares that part
 * in device pixels. The waiting variant repeats this check until it passes or time runs out, then
 * adds what Qt painted and what sway reports.
 */
#include "ShownCaptureWindow.h"

#include "ShownPicture.h"
#include "SwaySession.h"
#include "app/Forms.h"
#include "app/MainForm.h"
#include "capture/Childwin.h"

#include <QTest>
#include <QWindow>

namespace qsnap::test {

std::optional<QRect> mainWindowOnScreen()
{
    const std::optional<SwayWindow> window = swayWindow(MainForm->windowTitle());
    return window ? std::optional<QRect>(window->client) : std::nullopt;
}

QImage grimImage(QRect rect, double scale)
{
    const QSize size = (QSizeF(rect.size()) * scale).toSize();
    const std::optional<QByteArray> rgb = grimRgb(rect);
    // Three bytes a pixel, rows unpadded: 300x200 at scale 2 must give 600 * 400 * 3 = 720000
    // bytes. Any other length yields a null image.
    if (!rgb || rgb->size() != qsizetype(size.width()) * size.height() * 3)
        return {};
    // The QImage only borrows the bytes of `rgb`, which end with this function, so copy() has to
    // detach it.
    return QImage(reinterpret_cast<const uchar *>(rgb->constData()), size.width(), size.height(), size.width() * 3,
                  QImage::Format_RGB888)
        .copy();
}

QString shownOnScreen(TMDIChild *child)
{
    const double scale = swayScale();
    const std::optional<QRect> window = mainWindowOnScreen();
    if (!window)
        return QStringLiteral("sway shows no main window");
    const QImage picture = child->Image1->Picture().image();
    const QWidget *viewport = child->ScrollBox->viewport();
    // Scrolled right by 100, the viewport's corner maps to x = 100 in the picture; the
    // intersection drops viewport area beyond a smaller picture.
    const QRect visible =
        QRect(child->Image1->mapFrom(viewport, QPoint(0, 0)), viewport->size()).intersected(child->Image1->rect());
    const QRect pixels = QRect((QPointF(visible.topLeft()) * scale).toPoint(), (QSizeF(visible.size()) * scale).toSize())
                             .intersected(picture.rect());
    // Without this floor, a picture scrolled or clipped almost away could match on next to
    // nothing.
    if (pixels.width() < 20 || pixels.height() < 20)
        return QStringLiteral("too little of the picture shows: %1x%2").arg(pixels.width()).arg(pixels.height());
    // Scrolled by 100 at scale 2, the image's origin lies 200 pixels left of its visible part, and
    // pixels.topLeft() adds those 200 back.
    const QPoint at = (QPointF(child->Image1->mapTo(MainForm, QPoint(0, 0))) * scale).toPoint() + pixels.topLeft();
    return pictureDifference(grimImage(*window, scale), at, picture.copy(pixels));
}

QString settledOnScreen(TMDIChild *child, int timeoutMs)
{
    QString difference;
    // Each poll overwrites `difference`, so after a time-out it holds the last mismatch.
    if (QTest::qWaitFor([&] { return (difference = shownOnScreen(child)).isEmpty(); }, timeoutMs))
        return difference;
    // Whose the stale frame is: Qt's, holding back a window it counts as hidden, or the
    // compositor's, showing an older frame than Qt's last.
    const QImage painted = MainForm->grab().toImage();
    const QPoint at = (QPointF(child->Image1->mapTo(MainForm, QPoint(0, 0))) * painted.devicePixelRatio()).toPoint();
    // Only the picture's first pixel is compared, with alpha masked off; valid() covers a corner
    // outside the grab.
    const bool paintedRight = painted.valid(at)
                              && (painted.pixel(at) & 0xFFFFFF) == (child->Image1->Picture().image().pixel(0, 0) & 0xFFFFFF);
    // And whether sway shows the picture elsewhere in the main window (its place there
    // not where sway reports it) or nowhere (an older frame).
    const double scale = swayScale();
    const std::optional<QRect> window = mainWindowOnScreen();
    const QImage screen = window ? grimImage(*window, scale) : QImage();
    const QImage corner = child->Image1->Picture().image().copy(0, 0, 16, 16);
    const std::optional<QPoint> found = screen.isNull() ? std::nullopt : findPicture(screen, corner);
    const QString where = found ? QStringLiteral("at %1,%2 of the main window, not %3,%4")
                                      .arg(found->x()).arg(found->y()).arg(at.x()).arg(at.y())
                                : QStringLiteral("nowhere in the main window");
    return difference + QStringLiteral(" (Qt counts the main window as %1; its own paint %2 the picture; sway shows "
                                       "its corner %3; sway has the main window at %4,%5 %6x%7)")
                            .arg(MainForm->windowHandle()->isExposed() ? u"exposed" : u"hidden")
                            .arg(paintedRight ? u"shows" : u"does not show")
                            .arg(where)
                            .arg(window ? window->x() : 0).arg(window ? window->y() : 0)
                            .arg(window ? window->width() : 0).arg(window ? window->height() : 0);
}

} // namespace qsnap::test
