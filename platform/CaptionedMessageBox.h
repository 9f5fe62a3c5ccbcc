#pragma once
// Every message box of the program: QMessageBox sizes itself to its text and buttons
// alone, so a short text leaves the window manager too little room for the caption.
#include <QMessageBox>

namespace qsnap {

class CaptionedMessageBox : public QMessageBox {
    Q_OBJECT

public:
    using QMessageBox::QMessageBox;

protected:
    // Widens the box, once QMessageBox has sized it, to show its caption whole.
    void showEvent(QShowEvent *event) override;
};

} // namespace qsnap
