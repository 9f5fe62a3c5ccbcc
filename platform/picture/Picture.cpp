/*
 * Holds one bitmap, icon or metafile behind a shared pointer to const, and loads, saves, measures
 * and renders it. LoadFromFile picks the decoder by extension, and a new graphic goes in through
 * setGraphic, which then calls OnChange. Because the graphic is const, several pictures can share
 * it, and an image can go on using its bytes. Saving goes through a temporary file that replaces
 * the target only on commit.
 */
#include "picture/Picture.h"

#include "codec/Exceptions.h"
#include "codec/PictureCodecs.h"
#include "picture/BitmapImage.h"
#include "picture/IconImage.h"
#include "picture/MetafilePainter.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace qsnap {

namespace {

// Used by both size() and image(), so an icon's reported size matches what is drawn, whatever
// sizes its file holds.
constexpr int kIconSize = 32;

enum class Kind { Bitmap, Icon, Metafile };

// Goes by the name alone, ignoring case, and never looks at the contents; an unknown extension
// throws.
Kind kindForExtension(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == u"bmp")
        return Kind::Bitmap;
    if (extension == u"ico")
        return Kind::Icon;
    if (extension == u"emf" || extension == u"wmf")
        return Kind::Metafile;
    throw EInvalidGraphic::unknownExtension(QFileInfo(path).suffix().toStdString());
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw EFOpenError(path.toStdString());
    QByteArray bytes = file.readAll();
    // readAll() has no failure result of its own; without this check a partly read file would pass
    // for a whole one.
    if (file.error() != QFileDevice::NoError)
        throw EReadError();
    return bytes;
}

class SaveFileSink final : public codec::ByteSink {
public:
    explicit SaveFileSink(QSaveFile &file) : file_(file) {}
    void write(const void *data, size_t size) override
    {
        // A short write counts as failure. The exception leaves SaveToFile before commit, so the
        // target stays untouched.
        if (file_.write(static_cast<const char *>(data), qint64(size)) != qint64(size))
            throw EWriteError();
    }

private:
    QSaveFile &file_;
};

// The new file takes the old one's place with its owner and group, where we may give
// them: root may give both, anyone a group they belong to. What we may not give stays
// ours, and the save goes on: the picture matters more than who owns it.
void keepOwnerOf(const QFileInfo &target, QSaveFile &file)
{
    struct stat old {};
    // stat() follows a symbolic link to the file that is replaced.
    if (!target.exists() || ::stat(QFile::encodeName(target.filePath()).constData(), &old) != 0)
        return;
    const int fd = file.handle();
    struct stat made {};
    if (fd < 0 || ::fstat(fd, &made) != 0 || (made.st_uid == old.st_uid && made.st_gid == old.st_gid))
        return;
    // A user id of -1 tells fchown to leave the owner alone, so this second try changes just the
    // group.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        static_cast<void>(::fchown(fd, uid_t(-1), old.st_gid));
}

} // namespace

QSize TPicture::size() const
{
    if (!graphic_)
        return QSize(0, 0);
    return std::visit([](const auto &g) -> QSize {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, codec::Bitmap>)
            return g.empty() ? QSize(0, 0) : QSize(g.width, g.height);
        else if constexpr (std::is_same_v<G, codec::Icon>)
            return QSize(kIconSize, kIconSize);
        else
            return QSize(g.width, g.height);
    }, *graphic_);
}

// Shares the source's graphic without copying pixels; OnChange is called even if it is the same
// one.
void TPicture::Assign(const TPicture &source)
{
    setGraphic(source.graphic_);
}

void TPicture::Assign(codec::Bitmap bitmap)
{
    setGraphic(std::make_shared<const Graphic>(std::move(bitmap)));
}

void TPicture::setGraphic(std::shared_ptr<const Graphic> graphic)
{
    graphic_ = std::move(graphic);
    // Called after the pointer is replaced, so a handler already sees the new graphic.
    if (OnChange)
        OnChange();
}

// Decoding finishes before setGraphic runs, so any failure on the way throws with the old picture
// still in place and OnChange not called.
void TPicture::LoadFromFile(const QString &path)
{
    const Kind kind = kindForExtension(path);
    const QByteArray bytes = readWholeFile(path);
    const std::span<const uint8_t> file(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    switch (kind) {
    case Kind::Bitmap:
        setGraphic(std::make_shared<const Graphic>(codec::readBmp(file)));
        break;
    case Kind::Icon:
        setGraphic(std::make_shared<const Graphic>(codec::readIcon(file)));
        break;
    case Kind::Metafile:
        setGraphic(std::make_shared<const Graphic>(codec::readMetafile(file)));
        break;
    }
}

void TPicture::SaveToFile(const QString &path) const
{
    // A file we may not write stays as it is, as it would if we truncated it in place.
    const QFileInfo target(path);
    if (target.exists() && (!target.isFile() || !target.isWritable()))
        throw EFCreateError(path.toStdString());

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(path.toStdString());
    SaveFileSink sink(file);
    // With no graphic nothing is written, and the commit leaves an empty file.
    if (graphic_) {
        std::visit([&](const auto &g) {
            using G = std::decay_t<decltype(g)>;
            if constexpr (std::is_same_v<G, codec::Bitmap>)
                codec::writeBmp(g, sink);
            else if constexpr (std::is_same_v<G, codec::Icon>)
                codec::writeIcon(g, sink);
            else
                codec::writeMetafile(g, path.endsWith(u".wmf", Qt::CaseInsensitive), sink);
        }, *graphic_);
    }
    // Needs the temporary file still open, so it comes before commit, which closes it and renames
    // it over the target.
    keepOwnerOf(target, file);
    if (!file.commit())
        throw EWriteError();
}

QImage TPicture::image() const
{
    if (!graphic_)
        return {};
    return std::visit([&](const auto &g) -> QImage {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, codec::Bitmap>) {
            // Passing graphic_ as owner lets the image use the bitmap's bytes and outlive this
            // picture or its next load.
            return g.empty() ? QImage() : bitmapImage(g, graphic_);
        } else if constexpr (std::is_same_v<G, codec::Icon>) {
            return iconImage(g, kIconSize);
        } else {
            if (g.width <= 0 || g.height <= 0)
                return {};
            QImage image(g.width, g.height, QImage::Format_ARGB32_Premultiplied);
            // A new QImage starts with undefined pixels; whatever the records leave undrawn stays
            // transparent.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            drawMetafile(g, painter, QRectF(0, 0, g.width, g.height));
            return image;
        }
    }, *graphic_);
}

// Lays a metafile on white, since its undrawn parts are transparent; bitmaps and icons come back
// just as image() made them.
QImage TPicture::bitmapForm() const
{
    QImage picture = image();
    if (picture.isNull() || !graphic_ || !std::holds_alternative<codec::Metafile>(*graphic_))
        return picture;
    QImage onWhite(picture.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    // The temporary painter ends with this statement, before the image is returned.
    QPainter(&onWhite).drawImage(0, 0, picture);
    return onWhite;
}

} // namespace qsnap
