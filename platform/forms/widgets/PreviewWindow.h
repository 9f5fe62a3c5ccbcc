#pragma once
// The "プレビュー" window: a picture stretched over the whole client area, modal,
// resizable, closed by Escape.
#include <QDialog>
#include <QImage>

class QScreen;

namespace qsnap {

class PreviewWindow : public QDialog {
    Q_OBJECT

public:
    explicit PreviewWindow(const QImage &image, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize firstSize(const QScreen *screen);

    QImage image_;
};

} // namespace qsnap
