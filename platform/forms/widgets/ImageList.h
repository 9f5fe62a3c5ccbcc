#pragma once
// TImageList: the toolbar glyphs, addressed by index.
#include <QIcon>
#include <QList>
#include <QString>

namespace qsnap {

class TImageList {
public:
    // Loads glyphs named "<folder>/<index>.png" from 0 upwards until one is missing.
    explicit TImageList(const QString &folder);
    QIcon icon(int index) const;

private:
    QList<QIcon> icons_;
};

} // namespace qsnap
