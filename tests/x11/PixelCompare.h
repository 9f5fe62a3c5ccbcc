#pragma once
// Comparing a grabbed bitmap with what an independent tool read off the screen.
#include "codec/Bitmap.h"

#include <QByteArray>
#include <QString>

namespace qsnap::test {

// The pixel at (x, y) of a 16 or 32 bpp bitmap as 0xRRGGBB, each channel widened to
// 8 bits the way image tools do.
uint32_t pixelRgb(const codec::Bitmap &bitmap, int x, int y);
// Empty when `bitmap` shows the same picture as `rgb` (rows of R, G, B bytes) at
// the bitmap's colour precision; otherwise where and how they first differ.
QString firstDifference(const codec::Bitmap &bitmap, const QByteArray &rgb);

} // namespace qsnap::test
