// PLACEHOLDER: replaced by the metafile player's painter.
#include "GraphicImage.h"
#include <QPainter>
namespace qsnap {
void drawMetafile(const codec::Metafile &, QPainter &, const QRectF &) {}
}
