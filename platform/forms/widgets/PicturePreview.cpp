/*
 * Decodes a chosen picture file and shows it in a pane. PicturePreview::showFile is where data
 * enters: it keeps the picture and one image made from it, then hands that same image to the
 * caption, the drawing area and the button, so the three agree. A click on the button and a double
 * click on the area both lead to showPreviewWindow, which opens a modal window on the stored
 * image.
 */
#include "forms/widgets/PicturePreview.h"

#include "forms/widgets/DevicePixels.h"
#include "forms/widgets/PreviewWindow.h"

#include <QGridLayout>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace qsnap {

namespace {
const QString NoPictureText = QStringLiteral("(なし)");
const QString NoPictureCaption = QStringLiteral("画像:");
} // namespace

PictureArea::PictureArea(QWidget *parent) : QLabel(NoPictureText, parent)
{
    setObjectName(QStringLiteral("pictureArea"));
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(160, 160);
}

void PictureArea::setImage(const QImage &image)
{
    image_ = image;
    // QLabel paints its text before the picture is drawn, so the text has to go or it would show
    // around the picture.
    setText(image_.isNull() ? NoPictureText : QString());
    update();
}

void PictureArea::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (image_.isNull())
        return;
    QPainter painter(this);
    const QRect room = devicePixels(contentsRect(), paintInDevicePixels(painter));
    QSize size = image_.size();
    // In a room of 160x160 a 400x200 image becomes 160x80, while a 100x50 one keeps its size.
    if (size.width() > room.width() || size.height() > room.height())
        size.scale(room.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), size);
    target.moveCenter(room.center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
}

void PictureArea::mouseDoubleClickEvent(QMouseEvent *)
{
    if (onDoubleClick)
        onDoubleClick();
}

PicturePreview::PicturePreview(QWidget *parent)
    : QWidget(parent),
      caption_(new QLabel(NoPictureCaption, this)),
      area_(new PictureArea(this)),
      previewButton_(new QToolButton(this))
{
    setObjectName(QStringLiteral("picturePreview"));
    caption_->setObjectName(QStringLiteral("caption"));
    previewButton_->setObjectName(QStringLiteral("previewButton"));
    previewButton_->setToolTip(QStringLiteral("プレビュー"));
    previewButton_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    previewButton_->setEnabled(false);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(caption_, 0, 0);
    layout->addWidget(previewButton_, 0, 1);
    layout->addWidget(area_, 1, 0, 1, 2);
    layout->setRowStretch(1, 1);

    connect(previewButton_, &QToolButton::clicked, this, [this] { showPreviewWindow(); });
    area_->onDoubleClick = [this] { showPreviewWindow(); };
}

void PicturePreview::showFile(const QString &path)
{
    TPicture loaded;
    QImage image;
    // Browsing meets every kind of file; none of them is worth a message here.
    try {
        loaded.LoadFromFile(path);
        image = loaded.image();
    } catch (...) {
        // image() can throw after LoadFromFile has succeeded, so both locals are reset.
        loaded = TPicture();
        image = QImage();
    }
    // A picture with nothing to draw (an empty bitmap, a damaged icon) shows as none.
    if (image.isNull())
        loaded = TPicture();
    picture_ = loaded;
    shown_ = image;
    caption_->setText(shown_.isNull() ? NoPictureCaption
                                      : QStringLiteral(" (%1x%2)").arg(picture_.Width()).arg(picture_.Height()));
    area_->setImage(shown_);
    previewButton_->setEnabled(!shown_.isNull());
}

void PicturePreview::showPreviewWindow()
{
    // A double click gets here even while the button is disabled, so the check is needed.
    if (shown_.isNull())
        return;
    PreviewWindow window(shown_, this);
    window.exec();
}

} // namespace qsnap
