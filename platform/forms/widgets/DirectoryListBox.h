#pragma once
// TDirectoryListBox: the open folder with the folders above it and the folders in
// it, one per line. A double click or Enter opens a line's folder, which also
// becomes the process's current directory; a single click only highlights.
#include <QListWidget>
#include <QString>

namespace qsnap {

class TDirectoryListBox : public QListWidget {
    Q_OBJECT

public:
    // Starts at the process's current directory.
    explicit TDirectoryListBox(QWidget *parent = nullptr);

    // The open folder as an absolute path: "/" for the root, no trailing "/" otherwise.
    QString Directory() const { return directory_; }
    // Opens `path` and makes it the current directory; a folder that cannot be
    // entered leaves the list where it was.
    void setDirectory(const QString &path);

signals:
    void directoryChanged(const QString &path);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void openLine(QListWidgetItem *line);
    void fill();

    QString directory_;
};

} // namespace qsnap
