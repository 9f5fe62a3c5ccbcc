#pragma once
// TDriveComboBox: the mounted file systems, by their mount points. Picking one
// opens its root in the folder list linked as DirList; the box follows the list
// when it opens a folder on another file system.
#include <QComboBox>

namespace qsnap {

class TDirectoryListBox;

class TDriveComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TDriveComboBox(QWidget *parent = nullptr);

    void setDirList(TDirectoryListBox *list);

private:
    void fill();
    void showDriveOf(const QString &path);

    TDirectoryListBox *dirList_ = nullptr;
};

} // namespace qsnap
