// Making a capture window from the staging picture.
#include "app/MainForm.h"
#include "capture/ChildFrame.h"
#include "capture/Childwin.h"

#include <QMdiArea>

namespace {
// What the window system gives a new child window: three quarters of the client
// area, as an MDI frame does, but never less than the form's own design size.
QSize defaultChildSize(const QMdiArea *area)
{
    return QSize(area->width() * 3 / 4, area->height() * 3 / 4).expandedTo(ChildFrame::DesignSize);
}
} // namespace

void TMainForm::CreateChildWindow(const QString &Caption)
{
    auto *child = new TMDIChild;
    child->setAttribute(Qt::WA_DeleteOnClose, false);
    MDIClient->addSubWindow(child);
    child->resize(defaultChildSize(MDIClient));
    // The area's placement can leave a new window partly left of or above the area.
    child->move(std::max(0, child->x()), std::max(0, child->y()));
    child->show();
    MDIClient->setActiveSubWindow(child);

    child->setWindowTitle(Caption);
    child->Label1->setText(QStringLiteral("1"));
    child->Image1->Picture().Assign(Image1->Picture());

    // The margins are the design's own (ChildFrame), compared with the outer size,
    // whatever the real frame measures.
    const int w = child->Image1->width();
    const int h = child->Image1->height();
    if (w < child->width())
        child->resize(w + ChildFrame::Margins.width(), child->height());
    if (h < child->height())
        child->resize(child->width(), h + ChildFrame::Margins.height());
}
