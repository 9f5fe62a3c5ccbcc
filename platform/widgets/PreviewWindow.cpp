#include "PreviewWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace qsnap {

PreviewWindow::PreviewWindow(const QImage &image, QWidget *parent) : QDialog(parent), image_(image)
{
    setWindowTitle(QStringLiteral("プレビュー"));
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(true);
    // Opens at the picture's own size where the screen allows it.
    QSize size = image_.size().expandedTo(QSize(100, 100));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 3 / 4);
    resize(size);
}

void PreviewWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), image_);
}

} // namespace qsnap
