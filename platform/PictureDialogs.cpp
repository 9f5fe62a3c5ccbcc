// The picture dialogs on Qt's own file dialog (not the desktop's), which lets the
// preview pane sit beside its standard controls.
#include "PictureDialogs.h"

#include "widgets/PicturePreview.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>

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
    if (auto *nameBox = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        nameBox->setText(preset);
    else
        dialog.selectFile(preset);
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

// The window the dialog belongs to: one of ours that stays on top when one is shown
// (the dialog would open hidden behind it otherwise), else the active window.
static QWidget *dialogOwner()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return window;
    }
    return QApplication::activeWindow();
}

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
    addPreviewPane(dialog);
    // After the filter: choosing a filter in the save form rewrites the name's extension.
    presetNameBox(dialog, cutToPathLimit(FileName));

    if (dialog.exec() != QDialog::Accepted)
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
