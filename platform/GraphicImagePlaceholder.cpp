// PLACEHOLDER: replaced by the bitmap, icon and metafile renderers.
#include "GraphicImage.h"
#include <QPainter>
namespace qsnap {
QImage bitmapImage(const codec::Bitmap &, std::shared_ptr<const void>) { return {}; }
QImage iconImage(const codec::Icon &, int) { return {}; }
void drawMetafile(const codec::Metafile &, QPainter &, const QRectF &) {}
codec::Bitmap bitmapFromImage(const QImage &) { return {}; }
}
