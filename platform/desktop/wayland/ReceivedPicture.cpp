/*
 * Lets QImage detect the format from the bytes, then hands the decoded image on for conversion;
 * undecodable data throws.
 */
#include "desktop/wayland/ReceivedPicture.h"

#include "desktop/CaptureError.h"
#include "picture/ScreenBitmap.h"

#include <QImage>

namespace qsnap {

codec::Bitmap receivedPicture(const QByteArray &data)
{
    QImage image;
    if (!image.loadFromData(data))
        throw ECaptureError::unreadablePicture();
    return screenBitmapFromImage(image);
}

} // namespace qsnap
