// The smallest Qt 6 program shaped like q_snap's main window: menu bar, toolbar,
// status bar and an MDI area. The start-up benchmark measures q_snap against it.
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("minimal_window"));
    window.menuBar()->addMenu(QStringLiteral("FILE"))->addAction(QStringLiteral("Exit"), &app, &QApplication::quit);
    window.addToolBar(QStringLiteral("tools"))->addAction(QStringLiteral("Capture"));
    window.statusBar();
    window.setCentralWidget(new QMdiArea);
    window.show();
    return app.exec();
}
