#pragma once
// The preview pane of the picture dialogs: the selected file loaded as opening it
// would load it, its size on a caption line, the picture below, and a button (or a
// double click on the picture) that shows it large in the "プレビュー" window.
#include "picture/Picture.h"

#include <QImage>
#include <QLabel>
#include <QWidget>

class QToolButton;

namespace qsnap {

// The drawing area: "(なし)" while there is no picture; a picture that fits is
// centred at its own size, a larger one is scaled down keeping its proportions.
class PictureArea : public QLabel {
    Q_OBJECT

public:
    explicit PictureArea(QWidget *parent = nullptr);
    void setImage(const QImage &image);
    // Called on a double click.
    std::function<void()> onDoubleClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QImage image_;
};

class PicturePreview : public QWidget {
    Q_OBJECT

public:
    explicit PicturePreview(QWidget *parent = nullptr);

    // Loads the file by its extension; a missing file or any failure leaves the pane
    // empty and reports nothing.
    void showFile(const QString &path);
    const TPicture &picture() const { return picture_; }

private:
    void showPreviewWindow();

    TPicture picture_;
    QImage shown_; // the picture's image, made once per file
    QLabel *caption_;
    PictureArea *area_;
    QToolButton *previewButton_;
};

} // namespace qsnap
