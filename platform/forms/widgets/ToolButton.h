#pragma once
// TToolButton: a plain push button whose glyph is its ImageIndex in the toolbar's
// image list; a switch shows its state only through that glyph.
#include <QToolButton>

namespace qsnap {

class TImageList;

class TToolButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE setImageIndex)
    Q_PROPERTY(QString Hint READ Hint WRITE setHint)

public:
    explicit TToolButton(QWidget *parent = nullptr);

    int ImageIndex() const { return imageIndex_; }
    void setImageIndex(int index);
    QString Hint() const { return toolTip(); }
    // Shown as the tooltip and, while the pointer rests on the button, in the status line.
    void setHint(const QString &hint);
    void setImages(const TImageList *images);

private:
    const TImageList *images_ = nullptr;
    int imageIndex_ = -1;
};

// A gap of a fixed width between toolbar buttons.
class TToolSeparator : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

} // namespace qsnap
