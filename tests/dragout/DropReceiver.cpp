// Another program's window for drags, on whatever platform Qt is given (XDND on X11,
// the data-device protocol on Wayland):
//   drop_receiver OUTDIR TITLE           takes drops of image/png or text/uri-list
//   drop_receiver --offer OUTDIR TITLE   a left press starts a drag of its own
// Taking drops, it writes into OUTDIR: "entered" at the first drag that comes over
// it, with the types offered one a line; "over" with the number of moves it has
// answered, once it took the drag; at the drop "image.png" and "uri-list" with the
// bytes each type gave, then "dropped" last. Offering, it drags the types
// q_snap's own drags carry, and writes "ended" with the action once its drag is over.
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QWidget>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Written beside and renamed over the old file in one step, so the test never reads
    // half a file, nor finds none while a count is rewritten.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        file.commit();
}

class Receiver : public QWidget {
public:
    Receiver(QString out, bool offer) : out_(std::move(out)), offer_(offer)
    {
        setAcceptDrops(!offer_);
        setFixedSize(200, 150);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), offer_ ? QColor(0x00, 0x80, 0x00) : QColor(0x80, 0x00, 0x80));
    }

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        const QMimeData *data = event->mimeData();
        if (!QFile::exists(path("entered")))
            writeFile(path("entered"), data->formats().join(u'\n').toUtf8());
        if (data->hasFormat(QStringLiteral("image/png")) || data->hasFormat(QStringLiteral("text/uri-list")))
            event->acceptProposedAction();
    }

    void dragMoveEvent(QDragMoveEvent *event) override
    {
        event->acceptProposedAction();
        writeFile(path("over"), QByteArray::number(++moves_));
    }

    void dropEvent(QDropEvent *event) override
    {
        const QMimeData *data = event->mimeData();
        writeFile(path("image.png"), data->data(QStringLiteral("image/png")));
        writeFile(path("uri-list"), data->data(QStringLiteral("text/uri-list")));
        event->acceptProposedAction();
        writeFile(path("dropped"), {});
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (!offer_ || event->button() != Qt::LeftButton)
            return;
        auto *drag = new QDrag(this);
        auto *data = new QMimeData;
        data->setData(QStringLiteral("application/x-qsnap-capture-window"), {});
        data->setData(QStringLiteral("image/png"), {});
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        writeFile(path("ended"), QByteArray::number(int(action)));
    }

private:
    QString path(const char *name) const { return out_ + u'/' + QLatin1String(name); }

    QString out_;
    bool offer_;
    int moves_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    const bool offer = !arguments.isEmpty() && arguments.first() == u"--offer";
    if (offer)
        arguments.removeFirst();
    if (arguments.size() != 2 || !QDir(arguments.at(0)).exists())
        return 2;
    Receiver window(arguments.at(0), offer);
    window.setWindowTitle(arguments.at(1));
    window.show();
    return application.exec();
}
