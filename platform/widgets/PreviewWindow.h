#pragma once
// The "プレビュー" window: a picture stretched over the whole client area, modal,
// resizable, closed by Escape.
#include <QDialog>
#include <QImage>

namespace qsnap {

class PreviewWindow : public QDialog {
    Q_OBJECT

public:
    explicit PreviewWindow(const QImage &image, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage image_;
};

} // namespace qsnap
