// The floor of a capture window appearing: a minimal Qt 6 window shaped like
// q_snap's main window which, told through its standard input, puts itself away
// ('m') or comes back with a new, empty MDI child ('c'), the way q_snap comes back
// after a grab, but with nothing to read and nothing to draw.
#include "../ReferenceWindow.h"

#include <QMdiSubWindow>
#include <QSocketNotifier>

#include <unistd.h>

// The colour the benchmark looks for on the screen.
constexpr QRgb ChildColour = 0x123456;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    QMdiArea *area = shapeLikeQSnap(window, QStringLiteral("empty_mdi_window"));
    window.show();

    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char command = 0;
        if (read(STDIN_FILENO, &command, 1) != 1) {
            app.quit();
            return;
        }
        if (command == 'm') {
            window.hide();
        } else if (command == 'c') {
            auto *child = new QWidget;
            child->setAutoFillBackground(true);
            QPalette palette = child->palette();
            palette.setColor(QPalette::Window, QColor(ChildColour));
            child->setPalette(palette);
            QMdiSubWindow *sub = area->addSubWindow(child);
            sub->resize(std::max(290, area->width() * 3 / 4), std::max(207, area->height() * 3 / 4));
            sub->show();
            window.show();
            window.raise();
            window.activateWindow();
        }
    });
    return app.exec();
}
