#pragma once
// Every message box of the program: QMessageBox sizes itself to its text and buttons
// alone, so a short text leaves the window manager too little room for the caption;
// and it centres itself on its parent, where ours stand in the middle of the screen.
#include <QMessageBox>

namespace qsnap {

class CaptionedMessageBox : public QMessageBox {
    Q_OBJECT

public:
    using QMessageBox::QMessageBox;

protected:
    // Once QMessageBox has sized it: widens the box to show its caption whole, and
    // places it by its outer size in the middle of its owner's screen.
    void showEvent(QShowEvent *event) override;
};

// The width a top-level window needs for the window manager to show its caption whole.
int captionRoom(QWidget *window);

} // namespace qsnap
