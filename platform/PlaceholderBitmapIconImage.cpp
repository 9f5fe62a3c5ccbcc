// PLACEHOLDER: replaced by the bitmap and icon renderers.
#include "GraphicImage.h"
namespace qsnap {
QImage bitmapImage(const codec::Bitmap &, std::shared_ptr<const void>) { return {}; }
QImage iconImage(const codec::Icon &, int) { return {}; }
codec::Bitmap bitmapFromImage(const QImage &) { return {}; }
}
