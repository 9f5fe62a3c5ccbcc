#include "forms/Application.h"

#include "codec/Exceptions.h"
#include "forms/CaptionedMessageBox.h"
#include "forms/Dialogs.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>

#include <new>

namespace qsnap {

TApplication *Application = nullptr;

QString TApplication::ReportText(std::exception_ptr failure)
{
    QString message;
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc &) {
        message = QString::fromUtf8(EOutOfResources().what());
    } catch (const std::exception &error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("不明なエラーです");
    }
    // Compared byte by byte as the stored text: the last byte of any multi-byte
    // character sorts above '.', so Japanese text gets the full stop too.
    const QByteArray bytes = message.toUtf8();
    if (!bytes.isEmpty() && uchar(bytes.back()) > uchar('.'))
        message += u'.';
    return message;
}

void TApplication::HandleException(std::exception_ptr failure, QWidget *over)
{
    CaptionedMessageBox box(QMessageBox::Critical, Title, ReportText(failure), QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    executeOwned(box, over ? over : dialogOwner());
}

int TApplication::MessageBox(const QString &text, const QString &caption, int /*flags: MB_OK only*/)
{
    CaptionedMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    executeOwned(box, dialogOwner());
    return 1; // IDOK
}

namespace {

// Texts that Qt's shipped Japanese translation leaves in English: the file dialog's
// type column names folders with them.
class MissingQtTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        static const QHash<QByteArray, QString> fileKinds{
            {"Folder", QStringLiteral("フォルダー")},
            {"Drive", QStringLiteral("ドライブ")},
            {"File", QStringLiteral("ファイル")},
        };
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        return fileKinds.value(QByteArray(sourceText));
    }

    bool isEmpty() const override { return false; }
};

} // namespace

void useJapaneseTexts()
{
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // Qt words file types (from the MIME database) in the default locale's language.
    QLocale::setDefault(japanese);
    auto *qtTexts = new QTranslator(QCoreApplication::instance());
    if (qtTexts->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    // Installed last, asked first; it answers only for what the other lacks.
    QCoreApplication::installTranslator(new MissingQtTexts(QCoreApplication::instance()));
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
}

} // namespace qsnap
