/*
 * Lists the folders from the root down to the open one, then that folder's children. Double click
 * and Enter both go through openLine to setDirectory, which changes the process's current
 * directory, rebuilds the lines and then emits directoryChanged. Each line carries its full path
 * as item data, so opening it does not depend on the indented text.
 */
#include "forms/widgets/DirectoryListBox.h"

#include <QDir>
#include <QKeyEvent>
#include <QStyle>

namespace qsnap {

namespace {

constexpr int PathRole = Qt::UserRole;
constexpr int SpacesPerLevel = 2;

} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget *parent) : QListWidget(parent), directory_(QDir::currentPath())
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Not itemActivated: some styles activate on a single click.
    connect(this, &QListWidget::itemDoubleClicked, this, &TDirectoryListBox::openLine);
    fill();
}

void TDirectoryListBox::setDirectory(const QString &path)
{
    // A relative path counts from the open folder, even if the process's current directory has
    // changed since: with /home open, "../usr" gives /usr.
    const QString absolute = QDir::cleanPath(QDir(directory_).absoluteFilePath(path));
    if (!QDir::setCurrent(absolute)) {
        fill(); // the folder may have gone; show what is there now
        return;
    }
    directory_ = QDir::currentPath();
    fill();
    emit directoryChanged(directory_);
}

void TDirectoryListBox::openLine(QListWidgetItem *line)
{
    if (line)
        setDirectory(line->data(PathRole).toString());
}

void TDirectoryListBox::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        openLine(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TDirectoryListBox::fill()
{
    clear();
    const QIcon closedFolder = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QIcon openFolder = style()->standardIcon(QStyle::SP_DirOpenIcon);

    QStringList chain; // from the root down to the open folder
    for (QDir dir(directory_);; ) {
        chain.prepend(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    auto addLine = [&](const QString &path, const QString &name, const QIcon &icon, int level) {
        auto *line = new QListWidgetItem(icon, QString(level * SpacesPerLevel, u' ') + name, this);
        line->setData(PathRole, path);
        return line;
    };
    int level = 0;
    for (const QString &path : chain) {
        const QString name = QDir(path).isRoot() ? path : QDir(path).dirName();
        // Each folder of the chain becomes current in turn, so the open folder, the last, stays
        // highlighted.
        setCurrentItem(addLine(path, name, openFolder, level++));
    }
    const QStringList children =
        QDir(directory_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &child : children)
        addLine(QDir(directory_).filePath(child), child, closedFolder, level);
}

} // namespace qsnap
