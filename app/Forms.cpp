#include "app/Forms.h"

#include "app/AboutBox.h"
#include "app/MainForm.h"
#include "output/NumberSave.h"

#include <QEvent>
#include <QWindow>

TMainForm *MainForm = nullptr;
TAboutBox *AboutBox = nullptr;
TNumberSave *NumberSave = nullptr;

// Outside any namespace, as Q_INIT_RESOURCE requires.
void CreateMainForm()
{
    // The forms' glyphs and icon live in a static library: register them by hand.
    Q_INIT_RESOURCE(resources);
    MainForm = new TMainForm;
}

void CreateHiddenForms()
{
    AboutBox = new TAboutBox(MainForm);
    NumberSave = new TNumberSave(MainForm);
}

namespace {

// Makes the hidden forms once the main window has been painted for the first time:
// their fonts, the folder list and its icons would otherwise hold that paint back.
class AfterFirstPaint final : public QObject {
public:
    explicit AfterFirstPaint(QWindow *window) : QObject(MainForm) { window->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            // Queued: the paint happens while the expose event is handled.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    CreateHiddenForms();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

} // namespace

void CreateAndShowForms()
{
    CreateMainForm();
    // Its window made first: some platforms expose it within show().
    MainForm->winId();
    new AfterFirstPaint(MainForm->windowHandle());
    MainForm->show();
}

QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icons/q_snap-%1.png").arg(size), QSize(size, size));
    return icon;
}

void DestroyForms()
{
    delete MainForm; // owns the other two and every capture window
    MainForm = nullptr;
    AboutBox = nullptr;
    NumberSave = nullptr;
}
