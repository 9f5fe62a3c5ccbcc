#pragma once
// TImage: shows its picture at its natural size from the top-left corner. With
// AutoSize it takes the picture's size whenever a non-empty picture arrives.
#include "Picture.h"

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
    void paintEvent(QPaintEvent *event) override;

private:
    void pictureChanged();

    TPicture picture_;
    QImage shown_; // the picture's image, made once per change
    bool autoSize_ = false;
};

} // namespace qsnap
