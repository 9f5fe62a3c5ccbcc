/*
 * Keeps the picture's image ready in `shown_`, renewed by the picture's change callback, so that
 * painting only draws it.
 */
#include "Image.h"

#include "DevicePixels.h"

#include <QEvent>
#include <QPainter>

namespace qsnap {

TImage::TImage(QWidget *parent) : QWidget(parent)
{
    picture_.OnChange = [this] { pictureChanged(); };
}

void TImage::pictureChanged()
{
    shown_ = picture_.image();
    fitPicture();
    update();
}

void TImage::fitPicture()
{
    // An empty picture leaves the widget at its last size.
    if (autoSize_ && picture_.Width() > 0 && picture_.Height() > 0)
        resize(logicalSize(picture_.size(), devicePixelRatioF()));
}

bool TImage::event(QEvent *event)
{
    // Moved to a screen of another scale: the same pixels take another logical size.
    if (event->type() == QEvent::ScreenChangeInternal)
        fitPicture();
    return QWidget::event(event);
}

void TImage::paintEvent(QPaintEvent *)
{
    if (shown_.isNull())
        return;
    QPainter painter(this);
    // One picture pixel covers one device pixel, whatever the screen's scale.
    paintInDevicePixels(painter);
    painter.drawImage(0, 0, shown_);
}

} // namespace qsnap
