#include "forms/widgets/Image.h"

#include "forms/widgets/DevicePixels.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace qsnap {

TImage::TImage(QWidget *parent) : QWidget(parent)
{
    picture_.OnChange = [this] { pictureChanged(); };
    // A screen whose own scale changes tells its windows nothing (a Wayland output
    // set to another scale): its logical geometry changes with it.
    const auto watch = [this](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, this, &TImage::followRatio);
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &TImage::followRatio);
    };
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, watch);
}

void TImage::pictureChanged()
{
    shown_ = picture_.image();
    fitPicture();
    update();
}

void TImage::fitPicture()
{
    if (!autoSize_ || picture_.Width() <= 0 || picture_.Height() <= 0)
        return;
    fittedRatio_ = devicePixelRatioF();
    resize(logicalSize(picture_.size(), fittedRatio_));
}

void TImage::followRatio()
{
    if (!autoSize_ || picture_.Width() <= 0 || devicePixelRatioF() == fittedRatio_)
        return;
    fitPicture();
    // Nor does Qt paint the window anew at its new ratio: the compositor would scale
    // what it has.
    window()->update();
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
    paintInDevicePixels(painter);
    painter.drawImage(0, 0, shown_);
}

} // namespace qsnap
