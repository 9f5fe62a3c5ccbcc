// The smallest Qt 6 program shaped like q_snap's main window. The start-up benchmark
// measures q_snap against it.
#include "../ReferenceWindow.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    shapeLikeQSnap(window, QStringLiteral("minimal_window"));
    window.show();
    return app.exec();
}
