#pragma once
// TImage: shows its picture at its natural size from the top-left corner, one picture
// pixel to one device pixel of the screen it is on. With AutoSize it takes the
// picture's size whenever a non-empty picture arrives, in the logical units of that
// screen, and again whenever that ratio changes: moved to a screen of another scale,
// or its screen's own scale changed.
#include "picture/Picture.h"

#include <QImage>
#include <QWidget>

namespace qsnap {

class TImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize)

public:
    explicit TImage(QWidget *parent = nullptr);

    bool AutoSize() const { return autoSize_; }
    void setAutoSize(bool on) { autoSize_ = on; }
    TPicture &Picture() { return picture_; }
    const TPicture &Picture() const { return picture_; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void pictureChanged();
    void fitPicture();
    // Takes the picture's size again where the ratio differs from the one it was taken at.
    void followRatio();

    TPicture picture_;
    QImage shown_; // the picture's image, made once per change
    bool autoSize_ = false;
    qreal fittedRatio_ = 0; // the device pixel ratio the size was last taken at
};

} // namespace qsnap
