#include "Image.h"

#include <QPainter>

namespace qsnap {

TImage::TImage(QWidget *parent) : QWidget(parent)
{
    picture_.OnChange = [this] { pictureChanged(); };
}

void TImage::pictureChanged()
{
    shown_ = picture_.image();
    if (autoSize_ && picture_.Width() > 0 && picture_.Height() > 0)
        resize(picture_.Width(), picture_.Height());
    update();
}

void TImage::paintEvent(QPaintEvent *)
{
    if (shown_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, shown_);
}

} // namespace qsnap
