#include "app/AboutBox.h"

#include "BuildSettings.h"
#include "app/Forms.h"
#include "forms/WindowFrame.h"

#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>

namespace {

QFont pixelFont(const QString &family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setupUi(this);
    // A fixed dialog frame: title bar with the system menu and the close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(ApplicationIcon());
    ProgramIcon->setPixmap(ApplicationIcon().pixmap(32, 32));
    Label1->setText(Label1->text() + QString::fromUtf8(QSNAP_AUTHOR));
    Label2->setText(Label2->text() + QString::fromUtf8(QSNAP_EMAIL));
    Label3->setText(Label3->text() + QString::fromUtf8(QSNAP_HOMEPAGE));
    applyFonts();
}

// Pixel sizes cannot be written in a .ui file, so the fonts are set here.
void TAboutBox::applyFonts()
{
    // Where fontconfig has no alias for the Windows family name, a Japanese gothic
    // that Debian ships stands in for it.
    const QString gothic = QStringLiteral("ＭＳ ゴシック");
    QFont::insertSubstitutions(gothic, {QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP")});

    setFont(pixelFont(QStringLiteral("MS Sans Serif"), 11));
    QPalette black = palette();
    black.setColor(QPalette::WindowText, Qt::black);
    for (QLabel *label : {ProductName, Version, Label1, Label2, Label3})
        label->setPalette(black);
    for (QLabel *label : {Label1, Label2, Label3})
        label->setFont(pixelFont(gothic, 13));
    // Each label is as large as its text.
    for (QLabel *label : {ProductName, Version, Label1, Label2, Label3})
        label->adjustSize();
}

int TAboutBox::ShowModal()
{
    // Only the first showing is placed, before the box is shown, so the window system
    // never sees another position; later ones stay where the box was left.
    if (!placed_) {
        placeInMiddleOfMainWindowScreen();
        placed_ = true;
    }
    // Every showing starts with the focus on OK.
    OKButton->setFocus();
    return exec() == QDialog::Accepted ? 1 : 2;
}

// Centred by its outer size, the frame the window manager will draw included.
void TAboutBox::placeInMiddleOfMainWindowScreen()
{
    QScreen *screen = parentWidget() ? parentWidget()->window()->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    const QMargins frame = qsnap::expectedFrameMargins(this);
    const QSize outer = size().grownBy(frame);
    const QPoint outerTopLeft(area.x() + std::max(0, (area.width() - outer.width()) / 2),
                              area.y() + std::max(0, (area.height() - outer.height()) / 2));
    // The box's own geometry is inside the frame.
    setGeometry(QRect(outerTopLeft + QPoint(frame.left(), frame.top()), size()));
}

// There is no cancel button, so Esc does nothing.
void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
