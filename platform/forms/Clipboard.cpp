#include "forms/Clipboard.h"

#include "codec/Exceptions.h"
#include "codec/PictureCodecs.h"
#include "picture/Picture.h"
#include "picture/ScreenBitmap.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>

namespace qsnap {

namespace {

const QString BmpFormat = QStringLiteral("image/bmp");
const QString PngFormat = QStringLiteral("image/png");
// Qt's own format for an image: the platform plugin offers every other image type from it.
const QString QtImageFormat = QStringLiteral("application/x-qt-image");

// A picture on the clipboard. The BMP bytes are made at once, as they are a copy
// of the pixels; PNG only when someone asks for it, as encoding a whole screen
// takes a while.
class PictureMimeData : public QMimeData {
public:
    PictureMimeData(QImage image, QByteArray bmp) : image_(std::move(image)), bmp_(std::move(bmp)) {}

    QStringList formats() const override { return {PngFormat, BmpFormat, QtImageFormat}; }
    bool hasFormat(const QString &format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString &format, QMetaType) const override
    {
        if (format == BmpFormat)
            return bmp_;
        if (format == PngFormat)
            return png();
        if (format == QtImageFormat)
            return image_;
        return {};
    }

private:
    QByteArray png() const
    {
        if (png_.isEmpty()) {
            QBuffer buffer(&png_);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter(&buffer, "png").write(image_);
        }
        return png_;
    }

    QImage image_;
    QByteArray bmp_;
    mutable QByteArray png_;
};

QByteArray bmpBytes(const codec::Bitmap &bitmap)
{
    codec::VectorSink sink;
    codec::writeBmp(bitmap, sink);
    return QByteArray(reinterpret_cast<const char *>(sink.buffer.data()), qsizetype(sink.buffer.size()));
}

} // namespace

EClipboardError::EClipboardError() : Exception("クリップボードを開くことができません") {}

void TClipboard::Assign(const TPicture &picture)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (picture.Width() <= 0 || picture.Height() <= 0) {
        clipboard->clear();
        return;
    }
    const auto *bitmap = picture.graphic() ? std::get_if<codec::Bitmap>(picture.graphic()) : nullptr;
    const QImage image = bitmap ? picture.image() : picture.bitmapForm();
    if (image.isNull())
        throw EInvalidGraphic::noBitmapForm();
    const QByteArray bmp = bitmap ? bmpBytes(*bitmap) : bmpBytes(screenBitmapFromImage(image));

    auto *data = new PictureMimeData(image, bmp);
    clipboard->setMimeData(data);
    // The clipboard hands back our own data only while we own the selection.
    if (clipboard->mimeData() != data)
        throw EClipboardError();
}

TClipboard &Clipboard()
{
    static TClipboard clipboard;
    return clipboard;
}

} // namespace qsnap
