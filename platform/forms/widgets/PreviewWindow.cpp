#include "forms/widgets/PreviewWindow.h"

#include "forms/CaptionedMessageBox.h"
#include "forms/widgets/DevicePixels.h"

#include <QPainter>
#include <QScreen>

namespace qsnap {

PreviewWindow::PreviewWindow(const QImage &image, QWidget *parent) : QDialog(parent), image_(image)
{
    setWindowTitle(QStringLiteral("プレビュー"));
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(true);
    // The screen of the pane that opens it, where it will be centred.
    resize(firstSize(parent ? parent->screen() : screen()));
}

// The picture pixel for pixel where it fits in three quarters of the screen, else
// scaled down into that room; a picture too narrow for the caption is magnified by
// whole steps, which keep its proportions and its pixels square, while they fit.
QSize PreviewWindow::firstSize(const QScreen *screen)
{
    const QSize picture = logicalSize(image_.size(), screen->devicePixelRatio());
    const QSize room = screen->availableSize() * 3 / 4;
    const int captionWidth = captionRoom(this);
    QSize size = picture;
    for (int step = 2; size.width() < captionWidth && picture.width() * step <= room.width()
                       && picture.height() * step <= room.height();
         ++step)
        size = picture * step;
    if (size.width() > room.width() || size.height() > room.height())
        size.scale(room, Qt::KeepAspectRatio);
    // The caption stands whole even where the picture then has to stretch.
    return size.expandedTo(QSize(captionWidth, 1));
}

void PreviewWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect target = devicePixels(rect(), paintInDevicePixels(painter));
    // Magnified by a whole step each pixel stays a sharp square; any other stretch is smoothed.
    const bool wholeStep = !image_.isNull() && target.width() % image_.width() == 0
                           && target.width() / image_.width() * image_.height() == target.height();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !wholeStep);
    painter.drawImage(target, image_);
}

} // namespace qsnap
