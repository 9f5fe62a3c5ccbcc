// The picture dialogs on Qt's own file dialog (not the desktop's), which lets the
// preview pane sit beside its standard controls.
#include "forms/PictureDialogs.h"

#include "forms/Dialogs.h"
#include "forms/QtDialogParts.h"
#include "forms/widgets/PicturePreview.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QListView>
#include <QMimeDatabase>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <climits>

namespace qsnap {

namespace {

struct NameFilter {
    QString shown;  // the program's text
    QString forQt;  // the same text with the patterns Qt reads
};

// Qt takes a name filter's patterns from its last parentheses and splits them on
// spaces, where ours are separated by ";". Each entry therefore carries its patterns
// again, space-separated, and the dialog hides that part: the program's text shows
// unchanged and still filters right.
QList<NameFilter> nameFiltersOf(const QString &filter)
{
    QList<NameFilter> nameFilters;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        nameFilters.append({parts[i], parts[i] + QStringLiteral(" (") + patterns.simplified() + u')'});
    }
    return nameFilters;
}

// The 0-based entry of the filter the dialog names as chosen; while it hides the
// patterns, Qt names it by the text shown.
qsizetype entryOf(const QList<NameFilter> &nameFilters, const QString &chosen)
{
    for (qsizetype i = 0; i < nameFilters.size(); ++i) {
        if (nameFilters[i].forQt == chosen || nameFilters[i].shown.simplified() == chosen)
            return i;
    }
    return -1;
}

// The file-name box takes at most the platform's path limit, cut between characters.
QString cutToPathLimit(const QString &path)
{
    const QByteArray utf8 = path.toUtf8();
    if (utf8.size() <= PATH_MAX)
        return path;
    qsizetype end = PATH_MAX;
    while (end > 0 && (uchar(utf8[end]) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(utf8.left(end));
}

// Qt's selectFile() shows only the file's own name; a preset path stands whole.
void presetNameBox(QFileDialog &dialog, const QString &preset)
{
    const QFileInfo info(preset);
    if (info.isAbsolute() && info.dir().exists())
        dialog.setDirectory(info.absolutePath());
    if (auto *nameBox = dialog.findChild<QLineEdit *>(qtDialogPart::FileNameBox))
        nameBox->setText(preset);
    else
        dialog.selectFile(preset);
}

// Qt writes a file's size and date in the system locale's words and formats (English
// under the C locale); the program speaks Japanese whatever the locale.
class JapaneseFileDetails final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != SizeColumn && index.column() != DateColumn))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        // Qt leaves these empty where there is nothing to say (a folder's size, a file
        // whose details have not come in yet).
        if (files->data(source, role).toString().isEmpty())
            return QString();
        if (index.column() == SizeColumn)
            return japanese_.formattedDataSize(files->size(source), 1, QLocale::DataSizeTraditionalFormat);
        return japanese_.toString(files->lastModified(source), QLocale::ShortFormat);
    }

private:
    // QFileSystemModel's columns.
    static constexpr int SizeColumn = 1;
    static constexpr int DateColumn = 3;
    const QLocale japanese_{QLocale::Japanese, QLocale::Japan};
};

// Every text the dialog shows stands whole: the widest file type, the side bar's
// places, and the size, type and date of each file, which come in after the list.
void makeTextsFit(QFileDialog &dialog)
{
    if (auto *types = dialog.findChild<QComboBox *>(qtDialogPart::FileTypes)) {
        types->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        types->setMinimumWidth(types->sizeHint().width());
    }
    if (auto *places = dialog.findChild<QListView *>(qtDialogPart::FilePlaces)) {
        places->ensurePolished();
        places->setMinimumWidth(places->sizeHintForColumn(0) + 2 * places->frameWidth()
                                + places->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, places));
    }
    if (auto *details = dialog.findChild<QTreeView *>(qtDialogPart::FileDetails)) {
        QHeaderView *header = details->header();
        // The names take what the details leave.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

// Room for the detail view's columns beside a name of some twenty characters: the
// widest size, type and date a listed file can show (the types of a folder and of the
// files `patterns` name). Where the dialog would be narrower, it opens wider.
void openWideEnoughForDetails(QFileDialog &dialog, const QStringList &patterns)
{
    auto *details = dialog.findChild<QTreeView *>(qtDialogPart::FileDetails);
    if (!details)
        return;
    details->ensurePolished();
    const QFontMetrics metrics(details->font());
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QStringList types{QCoreApplication::translate("QAbstractFileIconProvider", "Folder")};
    const QMimeDatabase kinds;
    for (const QString &pattern : patterns)
        types << kinds.mimeTypeForFile(QStringLiteral("name") + pattern.mid(1), QMimeDatabase::MatchExtension).comment();
    const QList<QStringList> widest{
        {japanese.formattedDataSize(1023 * 1024 + 1000, 1, QLocale::DataSizeTraditionalFormat)},
        types,
        {japanese.toString(QDateTime(QDate(2000, 12, 31), QTime(23, 59)), QLocale::ShortFormat)},
    };
    // An item's text has a margin each side; a header's has room for the sort arrow.
    const int margins = 2 * (details->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, details) + 1);
    const int arrow = details->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, details->header());
    int wanted = metrics.horizontalAdvance(QString(20, u'x')) + details->iconSize().width() + margins
                 + details->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, details) + 2 * details->frameWidth();
    for (int column = 1; column <= int(widest.size()); ++column) {
        int width = metrics.horizontalAdvance(details->model()->headerData(column, Qt::Horizontal).toString()) + arrow;
        for (const QString &text : widest[column - 1])
            width = std::max(width, metrics.horizontalAdvance(text));
        wanted += width + margins;
    }
    const QSize hint = dialog.sizeHint();
    dialog.resize(hint.width() + std::max(0, wanted - details->sizeHint().width()), hint.height());
}

void addPreviewPane(QFileDialog &dialog)
{
    // Qt's own dialog lays its controls out on a grid; the pane takes a column of it.
    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    if (!grid)
        return;
    auto *preview = new PicturePreview(&dialog);
    grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, &PicturePreview::showFile);
}

} // namespace

bool TPictureDialog::Execute()
{
    QFileDialog dialog(dialogOwner());
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite
                      | QFileDialog::HideNameFilterDetails);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAcceptMode(forSaving_ ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(DefaultExt);

    const QList<NameFilter> nameFilters = nameFiltersOf(Filter);
    if (!nameFilters.isEmpty()) {
        QStringList forQt;
        for (const NameFilter &nameFilter : nameFilters)
            forQt << nameFilter.forQt;
        dialog.setNameFilters(forQt);
        dialog.selectNameFilter(forQt.value(FilterIndex - 1, forQt.first()));
    }
    dialog.setProxyModel(new JapaneseFileDetails(&dialog));
    makeTextsFit(dialog);
    addPreviewPane(dialog);
    QStringList patterns;
    for (const NameFilter &nameFilter : nameFilters)
        patterns << nameFilter.forQt.section(u'(', -1).chopped(1).split(u' ', Qt::SkipEmptyParts);
    patterns.removeDuplicates();
    openWideEnoughForDetails(dialog, patterns);
    // After the filter: choosing a filter in the save form rewrites the name's extension.
    presetNameBox(dialog, cutToPathLimit(FileName));

    if (executeOwned(dialog, dialogOwner()) != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    FileName = chosen.first();
    const qsizetype entry = entryOf(nameFilters, dialog.selectedNameFilter());
    if (entry >= 0)
        FilterIndex = int(entry) + 1;
    return true;
}

} // namespace qsnap
