#include "PreviewWindow.h"

#include "DevicePixels.h"

#include <QPainter>
#include <QScreen>

namespace qsnap {

PreviewWindow::PreviewWindow(const QImage &image, QWidget *parent) : QDialog(parent), image_(image)
{
    setWindowTitle(QStringLiteral("プレビュー"));
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(true);
    // Opens at the picture's own size, pixel for pixel, where its screen allows it:
    // the screen of the pane that opens it, where it will be centred.
    const QScreen *screen = parent ? parent->screen() : this->screen();
    resize(logicalSize(image_.size(), screen->devicePixelRatio())
               .expandedTo(QSize(100, 100))
               .boundedTo(screen->availableSize() * 3 / 4));
}

void PreviewWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect target = devicePixels(rect(), paintInDevicePixels(painter));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
}

} // namespace qsnap
