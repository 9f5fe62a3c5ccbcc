#pragma once
// TPicture: one graphic (a bitmap, an icon or a metafile) or none. Pictures share
// their graphic: a graphic never changes once made, so Assign hands over a
// reference instead of a copy, and twenty open grabs hold twenty buffers, not forty.
#include "codec/Bitmap.h"
#include "codec/Icon.h"
#include "codec/Metafile.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <variant>

class QPainter;
class QRect;

namespace qsnap {

using Graphic = std::variant<codec::Bitmap, codec::Icon, codec::Metafile>;

class TPicture {
public:
    bool HasGraphic() const { return bool(graphic_); }
    const Graphic *graphic() const { return graphic_.get(); }
    // The picture's size in pixels: a bitmap's own, 32 by 32 for an icon,
    // a metafile's shown size; 0 by 0 with no graphic.
    int Width() const { return size().width(); }
    int Height() const { return size().height(); }
    QSize size() const;

    void Assign(const TPicture &source);
    void Assign(codec::Bitmap bitmap);

    // The kind comes from the extension of the file's own name; on any failure
    // the picture keeps what it held.
    void LoadFromFile(const QString &path);
    // Writes the graphic in its own format; a metafile under a ".wmf" name is
    // written as a placeable Windows metafile. Replaces the file only when the
    // whole picture has been written.
    void SaveToFile(const QString &path) const;

    // What the screen shows, at Width() by Height(). Bitmaps share their pixels
    // with the image where the layouts agree. A damaged icon gives a null image.
    QImage image() const;
    // The picture as a plain bitmap image: an icon at 32 by 32 keeping its
    // transparency, a metafile drawn at its shown size on white.
    QImage bitmapForm() const;

    // Called after every change of the graphic.
    std::function<void()> OnChange;

private:
    void setGraphic(std::shared_ptr<const Graphic> graphic);
    std::shared_ptr<const Graphic> graphic_;
};

} // namespace qsnap
