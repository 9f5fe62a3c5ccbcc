#include "app/MainForm.h"

#include "app/AboutBox.h"
#include "app/Forms.h"
#include "capture/Childwin.h"
#include "capture/PictureFilter.h"
#include "forms/Application.h"
#include "forms/MenuDispatch.h"
#include "output/NumberSave.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>

using qsnap::guarded;

namespace {
// The window system chooses a new main window's first size, but on X11 nobody does:
// three quarters of the work area of the screen it opens on, the one under the
// pointer where window managers put new windows.
QSize firstSize()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QSize area = screen ? screen->availableGeometry().size() : QSize();
    return QSize(area.width() * 3 / 4, area.height() * 3 / 4);
}
} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent), ImageList1(QStringLiteral(":/glyphs"))
{
    setupUi(this);
    // The stored size is the designer's; the first size is the window system's.
    if (const QSize size = firstSize(); !size.isEmpty())
        resize(size);
    setWindowIcon(ApplicationIcon());
    N1->setSeparator(true);
    N3->setSeparator(true);
    for (auto *button : {ToolButton1, ToolButton2, ToolButton3, ToolButton4, ToolButton6})
        button->setImages(&ImageList1);
    // The staging picture and the flag only hold state; nobody ever sees them.
    Image1->hide();
    Label1->hide();
    MDIClient->setBackground(palette().brush(QPalette::Dark));
    OpenDialog1.Filter = PictureFilter;
    connectCommands();
}

void TMainForm::connectCommands()
{
    // The designer's names: caption1 is "画面取込", Open2 "開く", open1 "保存", N2 "バージョン".
    auto *menus = new qsnap::MenuDispatch(this, MainMenu1);
    menus->setItemClick(caption1, [this] { FileNew1Execute(caption1); });
    menus->setItemClick(Open2, [this] { FileOpen1Execute(Open2); });
    // Ctrl+S saves, as the toolbar's save button of the same name does.
    menus->setItemClick(open1, [this] { FileSave1Execute(open1); });
    menus->setItemClick(exit1, [this] { FileExit1Execute(exit1); });
    menus->setMenuClick(Edit1, [this] { Edit1Click(Edit1); });
    menus->setItemClick(Copy1, [this] { Copy1Click(Copy1); });
    menus->setItemClick(HP1, [this] { HP1Click(HP1); });
    menus->setItemClick(N2, [this] { HelpAbout1Execute(N2); });

    const auto onClick = [this](qsnap::TToolButton *button, void (TMainForm::*handler)(QObject *)) {
        connect(button, &QToolButton::clicked, this, [this, button, handler] { guarded([&] { (this->*handler)(button); }); });
    };
    onClick(ToolButton1, &TMainForm::FileNew1Execute);
    onClick(ToolButton3, &TMainForm::FileSave1Execute);
    onClick(ToolButton6, &TMainForm::ToolButton6Click);
    onClick(ToolButton2, &TMainForm::AutoSave);
    onClick(ToolButton4, &TMainForm::AutoClose);

    // The MDI frame's own key, wherever the focus is inside the main window.
    connect(new QShortcut(TMDIChild::CloseKey, this), &QShortcut::activated, this, [this] {
        if (TMDIChild *child = ActiveMDIChild())
            child->Close();
    });
}

void TMainForm::mousePressEvent(QMouseEvent *event)
{
    guarded([&] {
        FormMouseDown(this, event->button(), event->modifiers(), event->position().toPoint().x(),
                      event->position().toPoint().y());
    });
}

void TMainForm::keyPressEvent(QKeyEvent *event)
{
    guarded([&] { FormKeyDown(this, event->key(), event->modifiers()); });
    QMainWindow::keyPressEvent(event);
}

void TMainForm::AutoSave(QObject *)
{
    ToolButton2->setImageIndex(ToolButton2->ImageIndex() == 1 ? 2 : 1);
}

void TMainForm::AutoClose(QObject *)
{
    ToolButton4->setImageIndex(ToolButton4->ImageIndex() == 4 ? 5 : 4);
}

void TMainForm::FileExit1Execute(QObject *)
{
    close();
}

void TMainForm::HelpAbout1Execute(QObject *)
{
    AboutBox->ShowModal();
}

void TMainForm::ToolButton6Click(QObject *)
{
    NumberSave->Show();
}

TMDIChild *TMainForm::ActiveMDIChild() const
{
    // The current window, not the active one: the active one is null while another
    // top-level window of ours, such as the numbered-save window, has the focus.
    return qobject_cast<TMDIChild *>(MDIClient->currentSubWindow());
}

int TMainForm::MDIChildCount() const
{
    return int(MDIClient->subWindowList().size());
}
