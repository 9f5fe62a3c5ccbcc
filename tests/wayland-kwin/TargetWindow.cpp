// A native Wayland window of another program, with content the tests know: a field
// of one colour with a square of another in its top-left corner.
//   kwin_target_window   (its app id, for KWin's window rules: qsnap-kwin-target)
#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class Target : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x2E8B57));
        painter.fillRect(QRect(10, 10, 40, 40), QColor(0xC71585));
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("qsnap-kwin-target"));
    Target window;
    window.setWindowTitle(QStringLiteral("target"));
    window.setFixedSize(320, 200);
    window.show();
    return app.exec();
}
