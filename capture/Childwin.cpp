#include "Childwin.h"

#include "Application.h"
#include "ChildFrame.h"
#include "Dialogs.h"
#include "DragDrop.h"
#include "Forms.h"
#include "MainForm.h"
#include "PictureFilter.h"

#include <QCloseEvent>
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
    // A line step of the scroll bars moves the picture by 8 pixels.
    ScrollBox->horizontalScrollBar()->setSingleStep(8);
    ScrollBox->verticalScrollBar()->setSingleStep(8);
    SaveDialog1.DefaultExt = QStringLiteral("bmp");
    SaveDialog1.Filter = PictureFilter;
    // A left press on the picture drags it at once, from this window made active.
    qsnap::MakeDragSource(Image1, [this] { mdiArea()->setActiveSubWindow(this); });
}

void TMDIChild::FormClose(QObject *, TCloseAction &Action)
{
    if (Label1->text() == u"1" && qsnap::MessageDlg(CloseQuestion, qsnap::mtConfirmation) == qsnap::mrOK)
        MainForm->SaveActiveChild(QString());
    Action = caFree;
}

void TMDIChild::Close()
{
    qsnap::Guarded([&] {
        TCloseAction action = caFree;
        FormClose(this, action);
        if (action == caFree)
            Release();
    });
}

void TMDIChild::closeEvent(QCloseEvent *event)
{
    // Our own close protocol decides; the window goes away through Release.
    event->ignore();
    Close();
}

void TMDIChild::Release()
{
    // Deferred to the event loop, so the window stays the active capture window until
    // the operation that closed it has ended; a second request changes nothing.
    deleteLater();
}
