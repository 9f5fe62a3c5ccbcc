/*
 * Saves the active capture window under a numbered name each time a picture is dropped on Image1.
 * The constructor routes drag and drop on Image1 to the two handlers; the drop builds a path from
 * the folder list, name box and number box, hands it to MainForm, then advances the number for the
 * next drop.
 */
#include "output/NumberSave.h"

#include "app/Forms.h"
#include "app/MainForm.h"
#include "codec/Exceptions.h"
#include "forms/WindowActivation.h"

namespace {

// Where the window's frame opens.
constexpr QPoint DesignedPosition(246, 500);

// 12-pixel characters: pixel sizes cannot be written in a .ui file. Where fontconfig
// has no alias for the Windows family name, a Japanese gothic Debian ships stands in.
QFont formFont()
{
    const QString family = QStringLiteral("ＭＳ Ｐゴシック");
    QFont::insertSubstitutions(family, {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
    QFont font(family);
    font.setPixelSize(12);
    return font;
}

// Base 10 is fixed, so a leading zero does not matter: "08" gives 8. Empty text, other characters
// or a value beyond int throw EConvertError.
int StrToInt(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw qsnap::EConvertError(text.toStdString());
    return value;
}

} // namespace

TNumberSave::TNumberSave(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setupUi(this);
    setFont(formFont());
    move(DesignedPosition);
    DriveComboBox1->setDirList(DirectoryListBox1);
    Image1->Picture().LoadFromFile(QStringLiteral(":/dropimage.bmp"));
    qsnap::makeDropTarget(
        Image1,
        [this](QObject *source, int x, int y, qsnap::TDragState state, bool &accept) {
            Image1DragOver(Image1, source, x, y, state, accept);
        },
        [this](QObject *source, int x, int y) { Image1DragDrop(Image1, source, x, y); });
}

void TNumberSave::Show()
{
    show();
    raise();
    qsnap::activateWindow(this);
}

void TNumberSave::Image1DragOver(QObject *, QObject *, int, int, qsnap::TDragState, bool &Accept)
{
    Accept = true;
}

void TNumberSave::Image1DragDrop(QObject *, QObject *, int, int)
{
    QString path = DirectoryListBox1->Directory();
    // Only the root folder already ends in a slash. Folder "/tmp", name "shot" and number "07"
    // give "/tmp/shot07.bmp", and the box is then set from 8.
    if (!path.endsWith(u'/'))
        path += u'/';
    path += NumFName->text();
    path += NumFNo->EditText();
    path += QStringLiteral(".bmp");
    MainForm->SaveActiveChild(path);
    NumFNo->setText(QString::number(StrToInt(NumFNo->EditText()) + 1));
}
