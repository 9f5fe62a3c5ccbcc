#pragma once
// Whether a picture shows pixel for pixel in what a screen (or a grab) shows.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace qsnap::test {

// A picture whose every pixel differs from its neighbours, so that a shift, a
// scaling or a blur of one pixel shows.
QImage patternedPicture(QSize size);

// Empty when `shown` holds `picture` pixel for pixel with its top-left corner at
// `at`, pixels inside `ignore` (in `shown`) aside; otherwise where they first differ.
QString pictureDifference(const QImage &shown, QPoint at, const QImage &picture, QRect ignore = QRect());

// Where `picture` shows pixel for pixel in `shown`, if it does.
std::optional<QPoint> findPicture(const QImage &shown, const QImage &picture);

} // namespace qsnap::test
