#include "forms/DragDrop.h"

#include "forms/Application.h"

#include <QBuffer>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QImageWriter>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace qsnap {

namespace {

// Private to this program; the widget that started the drag is asked of Qt, which
// knows it only for drags from this process.
const QString PictureDragFormat = QStringLiteral("application/x-qsnap-capture-window");
// What other programs take: the picture itself, and a file of it.
const QString PngFormat = QStringLiteral("image/png");
const QString UriListFormat = QStringLiteral("text/uri-list");

// The longest file name common file systems take, in bytes.
constexpr qsizetype NameMax = 255;

// The files handed out live in one folder of ours (mode 0700), made for the first
// of them and removed with all of them when the program ends: a program given the
// file may read it after the drop. Each drag has a folder of its own inside, so two
// pictures of the same caption keep their own files.
QString writeDragFile(const QByteArray &png, const QString &name)
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/q_snap-drag-XXXXXX"));
    static int drags = 0;
    if (!folder.isValid())
        return {};
    const QString own = folder.filePath(QString::number(++drags));
    if (!QDir().mkdir(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
    QFile file(own + u'/' + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(png) != png.size() || !file.flush()) {
        qWarning("q_snap: the dragged picture could not be written to %s: %s", qPrintable(file.fileName()),
                 qPrintable(file.errorString()));
        file.remove();
        return {};
    }
    return file.fileName();
}

// A drag's data. Asked for by this process, it is only the private mark; other
// programs ask for the PNG or the file when they take the drop (some while it hovers),
// and a whole screen takes a while to encode: nothing is made before it is asked for,
// and nothing twice.
class PictureDragData : public QMimeData {
public:
    explicit PictureDragData(DragPicture content) : content_(std::move(content)) {}

    QStringList formats() const override
    {
        if (content_.picture.Width() <= 0 || content_.picture.Height() <= 0)
            return {PictureDragFormat};
        return {PictureDragFormat, PngFormat, UriListFormat};
    }
    bool hasFormat(const QString &format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString &format, QMetaType) const override
    {
        if (!hasFormat(format))
            return {};
        if (format == PngFormat)
            return png();
        if (format == UriListFormat)
            return uriList();
        return QByteArray();
    }

private:
    // Asked for from inside the windowing system's transfer: a picture that cannot
    // be drawn is handed over as nothing, which the other program refuses.
    QByteArray png() const
    {
        if (!png_) {
            png_.emplace();
            try {
                const QImage image = content_.picture.bitmapForm();
                QBuffer buffer(&*png_);
                buffer.open(QIODevice::WriteOnly);
                if (image.isNull() || !QImageWriter(&buffer, "png").write(image))
                    png_->clear();
            } catch (...) {
                png_->clear();
            }
        }
        return *png_;
    }

    QByteArray uriList() const
    {
        if (!file_) {
            const QByteArray bytes = png();
            file_ = bytes.isEmpty() ? QString() : writeDragFile(bytes, dragFileName(content_.caption));
        }
        if (file_->isEmpty())
            return {};
        return QUrl::fromLocalFile(*file_).toEncoded() + "\r\n";
    }

    DragPicture content_;
    // Made at the first request; empty when that failed.
    mutable std::optional<QByteArray> png_;
    mutable std::optional<QString> file_;
};

class DragSource : public QObject {
public:
    DragSource(QWidget *source, std::function<void()> onPress, std::function<DragPicture()> content)
        : QObject(source), onPress_(std::move(onPress)), content_(std::move(content))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
            return false;
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        guarded(onPress_);
        DragPicture content;
        guarded([&] { content = content_(); });
        auto *drag = new QDrag(watched);
        drag->setMimeData(new PictureDragData(std::move(content)));
        drag->exec(Qt::CopyAction); // Qt frees the drag when it is over
        return true;
    }

private:
    std::function<void()> onPress_;
    std::function<DragPicture()> content_;
};

class DropTarget : public QObject {
public:
    DropTarget(QWidget *target, DragOverHandler over, DragDropHandler drop)
        : QObject(target), over_(std::move(over)), drop_(std::move(drop))
    {
        target->setAcceptDrops(true);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            return dragOver(static_cast<QDragMoveEvent *>(event),
                            event->type() == QEvent::DragEnter ? dsDragEnter : dsDragMove);
        case QEvent::DragLeave: {
            bool accept = false;
            guarded([&] { over_(nullptr, 0, 0, dsDragLeave, accept); });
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
        return event->source() && event->mimeData()->hasFormat(PictureDragFormat);
    }

    bool dragOver(QDragMoveEvent *event, TDragState state)
    {
        bool accept = false;
        if (ours(event)) {
            const QPoint at = event->position().toPoint();
            guarded([&] { over_(event->source(), at.x(), at.y(), state, accept); });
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
        QPointer<QObject> source = event->source();
        QMetaObject::invokeMethod(this, [this, source, at] { guarded([&] { drop_(source, at.x(), at.y()); }); },
                                  Qt::QueuedConnection);
        return true;
    }

    DragOverHandler over_;
    DragDropHandler drop_;
};

} // namespace

void makeDragSource(QWidget *source, std::function<void()> onPress, std::function<DragPicture()> content)
{
    source->installEventFilter(new DragSource(source, std::move(onPress), std::move(content)));
}

void makeDropTarget(QWidget *target, DragOverHandler over, DragDropHandler drop)
{
    target->installEventFilter(new DropTarget(target, std::move(over), std::move(drop)));
}

QString dragFileName(const QString &caption)
{
    QString name = caption.section(u'/', -1);
    for (const char *extension : {".bmp", ".ico", ".emf", ".wmf"}) {
        if (name.endsWith(QLatin1String(extension), Qt::CaseInsensitive)) {
            name.chop(4);
            break;
        }
    }
    // Control characters, and what FAT, NTFS and SMB refuse in a name: a file
    // manager may copy the file onto one of them.
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringView(u"\\:*?\"<>|").contains(c))
            c = u'_';
    }
    const auto trim = [](QString text) {
        text = text.trimmed();
        // A leading dot hides the file; trailing dots and spaces vanish on Windows.
        while (text.startsWith(u'.'))
            text.remove(0, 1);
        while (text.endsWith(u'.') || text.endsWith(u' '))
            text.chop(1);
        return text;
    };
    name = trim(name);
    const QString suffix = QStringLiteral(".png");
    const qsizetype room = NameMax - suffix.toUtf8().size();
    if (name.toUtf8().size() > room) {
        // Cut on whole characters.
        qsizetype end = 0;
        qsizetype bytes = 0;
        for (qsizetype i = 0; i < name.size();) {
            const qsizetype width = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
            const qsizetype size = name.mid(i, width).toUtf8().size();
            if (bytes + size > room)
                break;
            bytes += size;
            i += width;
            end = i;
        }
        name = trim(name.left(end));
    }
    if (name.isEmpty())
        name = QStringLiteral("無題");
    return name + suffix;
}

} // namespace qsnap
