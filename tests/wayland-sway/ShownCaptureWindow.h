#pragma once
// What sway shows of q_snap's main window and of a capture window in it, read back by
// grim.
#include <QImage>
#include <QRect>
#include <QString>

#include <optional>

class TMDIChild;

namespace qsnap::test {

// The main window's client area as sway places it.
std::optional<QRect> mainWindowOnScreen();

// What grim reads of a logical rectangle, in the output's device pixels.
QImage grimImage(QRect rect, double scale);

// Empty when the screen shows the part of the capture window's picture that its
// scroll box leaves in view, pixel for pixel; otherwise what differs.
QString shownOnScreen(TMDIChild *child);

// What shownOnScreen() says once the screen shows the picture, or after `timeoutMs`:
// the compositor may show the window's previous frame for a moment.
QString settledOnScreen(TMDIChild *child, int timeoutMs = 10000);

} // namespace qsnap::test
