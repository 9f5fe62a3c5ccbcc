/*
 * Offers the mount points and keeps the choice in step with a linked folder list. A user's pick
 * goes to the list's setDirectory, and the resulting directoryChanged comes back to showDriveOf.
 * That sets the index in code, which does not emit activated, so the two do not call each other in
 * a loop.
 */
#include "forms/widgets/DriveComboBox.h"

#include "forms/widgets/DirectoryListBox.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace qsnap {

TDriveComboBox::TDriveComboBox(QWidget *parent) : QComboBox(parent)
{
    fill();
    showDriveOf(QDir::currentPath());
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (dirList_)
            dirList_->setDirectory(itemData(index).toString());
    });
}

void TDriveComboBox::setDirList(TDirectoryListBox *list)
{
    // Without this, a replaced list would go on moving the box. A null list only unlinks.
    if (dirList_)
        disconnect(dirList_, nullptr, this, nullptr);
    dirList_ = list;
    if (!list)
        return;
    connect(list, &TDirectoryListBox::directoryChanged, this, &TDriveComboBox::showDriveOf);
    showDriveOf(list->Directory());
}

void TDriveComboBox::fill()
{
    QStringList roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        // A file mounted over another (a container's /etc/hosts) is no drive.
        if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir()
            && !roots.contains(volume.rootPath()))
            roots << volume.rootPath();
    }
    roots.sort();
    for (const QString &root : roots)
        addItem(root, root);
}

void TDriveComboBox::showDriveOf(const QString &path)
{
    const QString root = QStorageInfo(path).rootPath();
    int index = findData(root);
    if (index < 0) { // mounted since the box was filled
        clear();
        fill();
        index = findData(root);
    }
    // A root still not found leaves index at -1, which shows no choice.
    setCurrentIndex(index);
}

} // namespace qsnap
