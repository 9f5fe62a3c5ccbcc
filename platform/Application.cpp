#include "Application.h"

#include "CaptionedMessageBox.h"
#include "Exceptions.h"

#include <QApplication>
#include <QPushButton>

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
    CaptionedMessageBox box(QMessageBox::Critical, Title, ReportText(failure), QMessageBox::Ok,
                            over ? over : QApplication::activeWindow());
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

int TApplication::MessageBox(const QString &text, const QString &caption, int /*flags: MB_OK only*/)
{
    CaptionedMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
    return 1; // IDOK
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
}

} // namespace qsnap
