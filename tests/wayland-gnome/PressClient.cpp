// Another program's window that reports what it is given, one line each on standard
// output: "pointer X Y" when the pointer comes over it or moves over it (the point in
// the window), "leave" when it goes, "press BUTTON X Y GX GY" (Qt's button number, the
// point in the window and on the screen as Qt sees them) and "key KEY" (Qt's key code).
// It paints itself green.
//   gnome_press_client TITLE WIDTH HEIGHT
#include "PressRecorder.h"

#include <QApplication>
#include <QPainter>

#include <cstdio>

namespace {

class Client : public qsnap::test::PressRecorder {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0x2E8B57)); }
    void enterEvent(QEnterEvent *event) override { reportPointer(event->position().toPoint()); }
    void mouseMoveEvent(QMouseEvent *event) override { reportPointer(event->position().toPoint()); }
    void leaveEvent(QEvent *) override
    {
        std::printf("leave\n");
        std::fflush(stdout);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        PressRecorder::mousePressEvent(event);
        const QPoint at = event->position().toPoint();
        std::printf("press %d %d %d %d %d\n", int(buttons.last()), at.x(), at.y(), globalPositions.last().x(),
                    globalPositions.last().y());
        std::fflush(stdout);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        PressRecorder::keyPressEvent(event);
        std::printf("key %d\n", keys.last());
        std::fflush(stdout);
    }

private:
    static void reportPointer(QPoint at)
    {
        std::printf("pointer %d %d\n", at.x(), at.y());
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc != 4)
        return 2;
    Client window;
    window.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    window.setFixedSize(atoi(argv[2]), atoi(argv[3]));
    window.setMouseTracking(true);
    window.show();
    return application.exec();
}
