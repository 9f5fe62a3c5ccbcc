/*
 * Keeps a tool button's icon in step with its index and image list, whichever of the two is set
 * first.
 */
#include "forms/widgets/ToolButton.h"

#include "forms/widgets/ImageList.h"

namespace qsnap {

TToolButton::TToolButton(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setIconSize(QSize(32, 32));
    setFocusPolicy(Qt::NoFocus);
}

void TToolButton::setImageIndex(int index)
{
    imageIndex_ = index;
    if (images_)
        setIcon(images_->icon(index));
}

void TToolButton::setHint(const QString &hint)
{
    setToolTip(hint);
    setStatusTip(hint);
}

void TToolButton::setImages(const TImageList *images)
{
    images_ = images;
    // Looks the remembered index up again; a null list leaves the last icon standing.
    setImageIndex(imageIndex_);
}

} // namespace qsnap
