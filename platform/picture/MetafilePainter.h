#pragma once
// A metafile of the codec core drawn with a QPainter.
#include "codec/Metafile.h"

class QPainter;
class QRectF;

namespace qsnap {

// Plays the metafile's records onto the painter, mapped onto `target`.
void drawMetafile(const codec::Metafile &metafile, QPainter &painter, const QRectF &target);

} // namespace qsnap
