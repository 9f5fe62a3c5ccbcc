// What the picture dialogs say, as a user reads them in the detail view: every text in
// Japanese (Qt's own included), and every one whole, none cut short with an ellipsis.
#include "ModalDriver.h"
#include "PictureDialogDriver.h"
#include "TestApplication.h"
#include "capture/PictureFilter.h"
#include "forms/PictureDialogs.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <memory>

using namespace qsnap;
using namespace qsnap::test;

namespace {

// Opens the picture dialogs on a folder of known files, gathers the texts they show and checks
// wording and fit. readDialog drives one dialog to its detail view, where two collectors fill a
// DialogTexts; texts() keeps that reading per Form, so each form is opened once for all its rows.
// initTestCase has to run first, as it sets the language and makes the files the reading waits
// for. The keys of the shown map tie the collectors to the expected rows, so a key changed in one
// place has to change in the other.
enum class Form { Open, Save };

// The texts of one dialog, by what shows them, and the texts shown cut.
struct DialogTexts {
    // Keyed by a fixed word such as title, by a widget's object name, or by file and column as in
    // "a.bmp size". A second text under the same key replaces the first.
    QMap<QString, QString> shown;
    // Found by comparing widths, not by looking for an ellipsis in the text.
    QStringList cut;
};

// A label's text as drawn: "&" marks the underlined letter and is not drawn itself.
QString drawn(QString text)
{
    // Takes the character after the mark along with it, so "開く(&O)" becomes "開く(O)" and "&&"
    // becomes a single "&".
    static const QRegularExpression mnemonic(QStringLiteral("&(.)"));
    return text.replace(mnemonic, QStringLiteral("\\1"));
}

// Qt draws an item's text inside its cell less a margin each side, and elides what
// does not fit there.
int itemTextRoom(QAbstractItemView *view, int cellWidth)
{
    // With a style margin of 2, a cell 100 wide leaves 100 - 2 * 3 = 94.
    return cellWidth - 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
}

void collectWidgetTexts(QFileDialog *dialog, DialogTexts &texts)
{
    texts.shown[QStringLiteral("title")] = dialog->windowTitle();
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->objectName().isEmpty() || label->text().isEmpty())
            continue;
        // Stored with its "&", which the expected texts have too; only the width is measured
        // without it.
        texts.shown[label->objectName()] = label->text();
        if (label->contentsRect().width() < label->fontMetrics().horizontalAdvance(drawn(label->text())))
            texts.cut << label->text();
    }
    // These are read by their tooltip, which is not drawn inside the button and so is not
    // measured.
    for (QToolButton *button : dialog->findChildren<QToolButton *>()) {
        if (button->isVisible() && !button->objectName().isEmpty())
            texts.shown[button->objectName()] = button->toolTip();
    }
    if (auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))) {
        for (QAbstractButton *button : buttons->buttons()) {
            // Any role but accept falls under the reject key, so a third button would overwrite
            // one of the two texts.
            const bool accepts = buttons->buttonRole(button) == QDialogButtonBox::AcceptRole;
            texts.shown[accepts ? QStringLiteral("accept button") : QStringLiteral("reject button")] = button->text();
            if (button->width() < button->sizeHint().width())
                texts.cut << button->text();
        }
    }
    QComboBox *types = fileTypeBox(dialog);
    // Filled in by hand to ask the style for the part of the box that holds the text. All types
    // are measured against it, not just the selected one.
    QStyleOptionComboBox option;
    option.initFrom(types);
    option.editable = false;
    const QRect field = types->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, types);
    for (int i = 0; i < types->count(); ++i) {
        if (field.width() < types->fontMetrics().horizontalAdvance(types->itemText(i)))
            texts.cut << types->itemText(i);
    }
    auto *places = dialog->findChild<QListView *>(QStringLiteral("sidebar"));
    for (int row = 0; row < places->model()->rowCount(); ++row) {
        const QModelIndex place = places->model()->index(row, 0);
        texts.shown[QStringLiteral("place %1").arg(row)] = place.data().toString();
        if (places->viewport()->width() < places->sizeHintForIndex(place).width())
            texts.cut << place.data().toString();
    }
}

// The detail view: its headers, and the name, size, type and date of each file, each
// whole and inside the view without scrolling.
void collectDetailTexts(QFileDialog *dialog, DialogTexts &texts)
{
    auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    QHeaderView *header = details->header();
    const QAbstractItemModel *model = details->model();
    // In the order of the model's columns, since the index is used as the column number.
    const QStringList columns{QStringLiteral("name"), QStringLiteral("size"), QStringLiteral("type"),
                              QStringLiteral("date")};
    for (int column = 0; column < columns.size(); ++column) {
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        texts.shown[columns[column] + QStringLiteral(" header")] = title;
        if (header->sectionSize(column) < header->sectionSizeHint(column))
            texts.cut << title;
        // A column can be wide enough and still run past the right edge; at position 300 and width
        // 120 it needs a viewport of 420.
        if (header->sectionViewportPosition(column) + header->sectionSize(column) > header->viewport()->width())
            texts.cut << title + QStringLiteral(" (out of view)");
    }
    for (int row = 0; row < model->rowCount(details->rootIndex()); ++row) {
        const QString name = model->index(row, 0, details->rootIndex()).data().toString();
        for (int column = 0; column < columns.size(); ++column) {
            const QModelIndex cell = model->index(row, column, details->rootIndex());
            const QString text = cell.data().toString();
            texts.shown[name + u' ' + columns[column]] = text;
            // The name cell also holds an icon, so its size hint, margins included, is set against
            // the whole column. The other columns compare bare text with the cell less its
            // margins.
            const int needed = column == 0 ? details->sizeHintForIndex(cell).width()
                                           : details->fontMetrics().horizontalAdvance(text);
            const int room = column == 0 ? header->sectionSize(column) : itemTextRoom(details, header->sectionSize(column));
            if (room < needed)
                texts.cut << text;
        }
    }
}

// Opens the dialog in `folder`, switches it to the detail view with the button a user
// clicks, waits for every file's details, and reads it.
DialogTexts readDialog(Form form, const QString &folder, const QStringList &files)
{
    std::unique_ptr<TPictureDialog> dialog;
    if (form == Form::Save)
        dialog = std::make_unique<TSavePictureDialog>();
    else
        dialog = std::make_unique<TOpenPictureDialog>();
    dialog->Filter = PictureFilter;
    dialog->DefaultExt = QStringLiteral("bmp");
    dialog->FileName = folder + QStringLiteral("/shot00.bmp");
    DialogTexts texts;
    // Set up before Execute(), which does not return until the dialog closes. The captured locals
    // therefore outlive the callback.
    whenModal([&](QWidget *modal) {
        auto *fileDialog = qobject_cast<QFileDialog *>(modal);
        QTest::mouseClick(fileDialog->findChild<QToolButton *>(QStringLiteral("detailModeButton")), Qt::LeftButton);
        auto *details = fileDialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        // The sizes, types and dates come in from a worker thread after the names.
        const auto detailsIn = [&] {
            const QAbstractItemModel *model = details->model();
            if (model->rowCount(details->rootIndex()) != files.size())
                return false;
            // The size is not waited for, as a folder shows none. Type is column 2 and date column
            // 3.
            for (int row = 0; row < files.size(); ++row)
                if (model->index(row, 2, details->rootIndex()).data().toString().isEmpty()
                    || model->index(row, 3, details->rootIndex()).data().toString().isEmpty())
                    return false;
            return true;
        };
        // After 10 seconds the reading goes on with a warning: the dialog still has to be rejected
        // below, or Execute() would not return.
        if (!QTest::qWaitFor(detailsIn, 10000))
            qWarning("the file details did not come in");
        // Columns sized to their contents follow them at the next layout, which is posted.
        QCoreApplication::processEvents();
        collectWidgetTexts(fileDialog, texts);
        collectDetailTexts(fileDialog, texts);
        fileDialog->reject();
    });
    dialog->Execute();
    return texts;
}

void write(const QString &path, qsizetype bytes)
{
    QFile file(path);
    // QVERIFY leaves only this function on failure; the caller carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

} // namespace

Q_DECLARE_METATYPE(Form)

class DialogTextsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void speaksJapanese_data();
    void speaksJapanese();
    void showsEveryTextWhole_data();
    void showsEveryTextWhole();

private:
    const DialogTexts &texts(Form form);

    // Removes the folder and its files when the test object is destroyed.
    QTemporaryDir dir_;
    QStringList files_;
    QMap<Form, DialogTexts> read_;
};

void DialogTextsTest::initTestCase()
{
    useJapaneseTexts();
    QVERIFY(dir_.isValid());
    QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("写真")));
    // 31.5 KB, and a size under a kilobyte.
    write(dir_.filePath(QStringLiteral("a.bmp")), 32256);
    write(dir_.filePath(QStringLiteral("b.ico")), 512);
    write(dir_.filePath(QStringLiteral("c.emf")), 3 * 1024 * 1024);
    write(dir_.filePath(QStringLiteral("d.wmf")), 2048);
    // Has to list everything made above, the folder included: the reading waits until the view has
    // exactly this many rows, here five.
    files_ = QStringList{"写真", "a.bmp", "b.ico", "c.emf", "d.wmf"};
}

const DialogTexts &DialogTextsTest::texts(Form form)
{
    // The wait for file details is spent once per form; later rows reuse the reading.
    if (!read_.contains(form))
        read_[form] = readDialog(form, dir_.path(), files_);
    return read_[form];
}

void DialogTextsTest::speaksJapanese_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("shownBy");
    QTest::addColumn<QString>("expected"); // a pattern the whole text matches

    // Escapes the text, as the parentheses in "保存(&S)" and the dot in "31.5 KB" would otherwise
    // act as pattern signs.
    const auto literal = [](const char *text) { return QRegularExpression::escape(QString::fromUtf8(text)); };
    for (Form form : {Form::Open, Form::Save}) {
        const char *prefix = form == Form::Open ? "open: " : "save: ";
        const auto row = [&](const char *shownBy, const QString &expected) {
            QTest::addRow("%s%s", prefix, shownBy) << form << QString::fromUtf8(shownBy) << expected;
        };
        row("title", form == Form::Open ? literal("開く") : literal("名前を付けて保存"));
        row("lookInLabel", literal("アドレス:"));
        row("fileNameLabel", literal("ファイル名(&N):"));
        row("fileTypeLabel", literal("ファイルの種類:"));
        row("accept button", form == Form::Open ? literal("開く(&O)") : literal("保存(&S)"));
        row("reject button", literal("キャンセル"));
        row("backButton", literal("戻る"));
        row("toParentButton", literal("親ディレクトリ"));
        row("detailModeButton", literal("詳細表示"));
        row("place 0", literal("コンピュータ"));
        row("name header", literal("名前"));
        row("size header", literal("サイズ"));
        row("type header", literal("タイプ"));
        row("date header", literal("更新日"));
        row("写真 type", literal("フォルダー"));
        row("写真 size", QString());
        row("a.bmp size", literal("31.5 KB"));
        row("b.ico size", literal("512 バイト"));
        row("c.emf size", literal("3.0 MB"));
        row("a.bmp type", literal("Windows BMP 画像"));
        row("b.ico type", literal("Windows アイコン"));
        // A pattern rather than a fixed text, as the file is made during the run; the hour may
        // have one digit or two.
        row("a.bmp date", QStringLiteral("\\d{4}/\\d{2}/\\d{2} \\d{1,2}:\\d{2}"));
    }
}

void DialogTextsTest::speaksJapanese()
{
    QFETCH(Form, form);
    QFETCH(QString, shownBy);
    QFETCH(QString, expected);
    const DialogTexts &read = texts(form);
    // Tells a key that was never collected apart from a text that reads wrong.
    QVERIFY2(read.shown.contains(shownBy), qPrintable(QStringLiteral("nothing shows the %1").arg(shownBy)));
    const QString text = read.shown.value(shownBy);
    // Anchored, so that extra characters before or after the expected text fail too.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(expected)).match(text).hasMatch(),
             qPrintable(QStringLiteral("the %1 reads \"%2\"").arg(shownBy, text)));
}

void DialogTextsTest::showsEveryTextWhole_data()
{
    QTest::addColumn<Form>("form");
    QTest::newRow("open") << Form::Open;
    QTest::newRow("save") << Form::Save;
}

void DialogTextsTest::showsEveryTextWhole()
{
    QFETCH(Form, form);
    const DialogTexts &read = texts(form);
    // Without this, a dialog from which nothing was read would pass with an empty cut list.
    QVERIFY(!read.shown.isEmpty());
    QVERIFY2(read.cut.isEmpty(), qPrintable(QStringLiteral("cut: ") + read.cut.join(QStringLiteral(" | "))));
}

QSNAP_TEST_MAIN(DialogTextsTest)
#include "DialogTextsTest.moc"
