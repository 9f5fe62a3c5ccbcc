/*
 * Carries a drag from one widget to another through two event filters. DragSource turns a left
 * press into a QDrag marked with a private format; DropTarget recognises that mark, asks its
 * handler whether to accept, and queues the drop handler until the drag is over. Each filter is a
 * child of the widget it watches and is destroyed with it.
 */
#include "DragDrop.h"

#include "Application.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace qsnap {

namespace {

// Private to this program; the widget that started the drag is asked of Qt, which
// knows it only for drags from this process.
const QString PictureDragFormat = QStringLiteral("application/x-qsnap-capture-window");

class DragSource : public QObject {
public:
    DragSource(QWidget *source, std::function<void()> onPress) : QObject(source), onPress_(std::move(onPress)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends a double-click event in place of the second press, so both types must be
        // handled for every left press to start a drag.
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
            return false;
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        // Runs to its end before the drag begins, because exec() below blocks until the drop or
        // cancel.
        Guarded(onPress_);
        // The watched widget becomes the drag's source, which the drop side reads back through
        // event->source().
        auto *drag = new QDrag(watched);
        auto *data = new QMimeData;
        // The data is empty: the presence of the format is the whole message.
        data->setData(PictureDragFormat, {});
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction); // Qt frees the drag when it is over
        return true;
    }

private:
    std::function<void()> onPress_;
};

class DropTarget : public QObject {
public:
    DropTarget(QWidget *target, DragOverHandler over, DragDropHandler drop)
        : QObject(target), over_(std::move(over)), drop_(std::move(drop))
    {
        // Without this Qt delivers no drag events to the widget, and the filter would see none.
        target->setAcceptDrops(true);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both.
            return dragOver(static_cast<QDragMoveEvent *>(event),
                            event->type() == QEvent::DragEnter ? dsDragEnter : dsDragMove);
        case QEvent::DragLeave: {
            // A leave event has neither source nor position, so the handler gets null and 0, 0,
            // and its answer is discarded.
            bool accept = false;
            Guarded([&] { over_(nullptr, 0, 0, dsDragLeave, accept); });
            return true;
        }
        case QEvent::Drop:
            return dropped(static_cast<QDropEvent *>(event));
        default:
            return false;
        }
    }

private:
    static bool ours(const QDropEvent *event)
    {
        // The source is null for a drag from another process; the format rules out other drags
        // within this one, such as selected text.
        return event->source() && event->mimeData()->hasFormat(PictureDragFormat);
    }

    bool dragOver(QDragMoveEvent *event, TDragState state)
    {
        // Stays false for a foreign drag, which is then refused without asking the handler.
        bool accept = false;
        if (ours(event)) {
            const QPoint at = event->position().toPoint();
            Guarded([&] { over_(event->source(), at.x(), at.y(), state, accept); });
        }
        if (accept)
            event->acceptProposedAction();
        else
            event->ignore();
        return true;
    }

    bool dropped(QDropEvent *event)
    {
        if (!ours(event)) {
            event->ignore();
            return true;
        }
        event->acceptProposedAction();
        // The handler may open a modal dialog, which would take no input while the
        // drag still holds the mouse and the keyboard: it runs once the drag is over.
        const QPoint at = event->position().toPoint();
        // The event is gone by the time the queued call runs, so position and source are copied.
        // The source may be destroyed meanwhile, and the handler then gets null. With this filter
        // as context, the call is dropped if the target itself is destroyed first.
        QPointer<QObject> source = event->source();
        QMetaObject::invokeMethod(this, [this, source, at] { Guarded([&] { drop_(source, at.x(), at.y()); }); },
                                  Qt::QueuedConnection);
        return true;
    }

    DragOverHandler over_;
    DragDropHandler drop_;
};

} // namespace

void MakeDragSource(QWidget *source, std::function<void()> onPress)
{
    source->installEventFilter(new DragSource(source, std::move(onPress)));
}

void MakeDropTarget(QWidget *target, DragOverHandler over, DragDropHandler drop)
{
    target->installEventFilter(new DropTarget(target, std::move(over), std::move(drop)));
}

} // namespace qsnap
