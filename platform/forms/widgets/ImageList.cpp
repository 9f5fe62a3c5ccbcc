/*
 * Loads a folder's numbered icons once and hands them out by index.
 */
#include "forms/widgets/ImageList.h"

#include <QFile>

namespace qsnap {

TImageList::TImageList(const QString &folder)
{
    // With 0, 1 and 3 present, only 0 and 1 are loaded.
    for (int index = 0;; ++index) {
        const QString path = folder + u'/' + QString::number(index) + QStringLiteral(".png");
        if (!QFile::exists(path))
            break;
        icons_.append(QIcon(path));
    }
}

QIcon TImageList::icon(int index) const
{
    return index >= 0 && index < icons_.size() ? icons_[index] : QIcon();
}

} // namespace qsnap
