#include "capture/Childwin.h"

#include "app/Forms.h"
#include "app/MainForm.h"
#include "capture/ChildFrame.h"
#include "capture/PictureFilter.h"
#include "forms/Application.h"
#include "forms/Dialogs.h"
#include "forms/DragDrop.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QScrollBar>

namespace {
const QString CloseQuestion = QStringLiteral(
    "この画像は保存されていません。保存しますか？\rOK      :保存して終了\rｷｬﾝｾﾙ:保存せずに終了");

// Draws the frame the window is sized with (ChildFrame).
class FrameStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_MdiSubWindowFrameWidth)
            return ChildFrame::Border;
        if (metric == PM_TitleBarHeight)
            return ChildFrame::Height - ChildFrame::Border; // the border at the bottom is the rest
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};
} // namespace

TMDIChild::TMDIChild(QWidget *parent) : QMdiSubWindow(parent)
{
    auto *frameStyle = new FrameStyle;
    frameStyle->setParent(this);
    setStyle(frameStyle);
    setupUi(&content_);
    setWidget(&content_);
    setWindowTitle(content_.windowTitle());
    setWindowIcon(ApplicationIcon());
    nameCloseKeyInWindowMenu();
    // A line step of the scroll bars moves the picture by 8 pixels.
    ScrollBox->horizontalScrollBar()->setSingleStep(8);
    ScrollBox->verticalScrollBar()->setSingleStep(8);
    SaveDialog1.DefaultExt = QStringLiteral("bmp");
    SaveDialog1.Filter = PictureFilter;
    // A left press on the picture drags it at once, from this window made active;
    // other programs get the picture, its file named after the caption.
    qsnap::makeDragSource(Image1, [this] { mdiArea()->setActiveSubWindow(this); }, [this] {
        qsnap::DragPicture content;
        content.picture.Assign(Image1->Picture());
        content.caption = windowTitle();
        return content;
    });
}

void TMDIChild::nameCloseKeyInWindowMenu()
{
    // Qt gives the menu's Close the platform's close keys (Ctrl+W on X11), live only
    // while the focus is inside this window. The main window's CloseKey closes it
    // instead, wherever the focus is, and the item names that key.
    const QList<QKeySequence> platformKeys = QKeySequence::keyBindings(QKeySequence::Close);
    for (QAction *item : systemMenu()->actions()) {
        if (!platformKeys.isEmpty() && item->shortcuts() == platformKeys) {
            item->setShortcuts({});
            item->setText(item->text() + u'\t' + QKeySequence(CloseKey).toString(QKeySequence::NativeText));
        }
    }
}

void TMDIChild::FormClose(QObject *, TCloseAction &Action)
{
    if (Label1->text() == u"1" && qsnap::MessageDlg(CloseQuestion, qsnap::mtConfirmation) == qsnap::mrOK)
        MainForm->SaveActiveChild(QString());
    Action = caFree;
}

void TMDIChild::Close()
{
    qsnap::guarded([&] {
        TCloseAction action = caFree;
        FormClose(this, action);
        Release();
    });
}

void TMDIChild::closeEvent(QCloseEvent *event)
{
    // Our own close protocol decides; the window goes away through Release.
    event->ignore();
    Close();
}

void TMDIChild::mouseMoveEvent(QMouseEvent *event)
{
    QMdiSubWindow::mouseMoveEvent(event);
    // The frame looks for the title-bar button under the pointer only when the previous
    // position was not on the title: after a click on the title, the first move onto
    // the close box leaves the button unmarked, and the press there is lost. A second
    // pass judges the current position.
    if (event->buttons() == Qt::NoButton)
        QMdiSubWindow::mouseMoveEvent(event);
}

void TMDIChild::Release()
{
    // Deferred to the event loop, so the window stays the active capture window until
    // the operation that closed it has ended; a second request changes nothing.
    deleteLater();
}
