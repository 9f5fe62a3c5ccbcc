// Another program's window on the compositor: a native Wayland client of fixed size
// (sway floats such windows) painted in known colours, red in its top-left quarter.
//   sample_window TITLE WIDTH HEIGHT
#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class Sample : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x33, 0x66, 0x99));
        painter.fillRect(QRect(0, 0, width() / 2, height() / 2), QColor(0xFF, 0x00, 0x00));
        painter.fillRect(QRect(width() / 2, height() / 2, width() / 2, height() / 2), QColor(0xFF, 0xFF, 0x00));
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc != 4)
        return 2;
    Sample window;
    window.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    window.setFixedSize(atoi(argv[2]), atoi(argv[3]));
    window.show();
    return application.exec();
}
