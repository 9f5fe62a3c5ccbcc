#pragma once
// The reference windows the benchmarks measure q_snap against: the smallest Qt 6
// main window shaped like q_snap's (menu bar, toolbar, status bar, MDI area), at the
// size q_snap's main window first opens at, since showing a window costs by its size.
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

// Shapes `window` and returns its MDI area; `title` names it for the benchmark.
inline QMdiArea *shapeLikeQSnap(QMainWindow &window, const QString &title)
{
    window.setWindowTitle(title);
    window.menuBar()->addMenu(QStringLiteral("FILE"))->addAction(QStringLiteral("Exit"), qApp, &QApplication::quit);
    window.addToolBar(QStringLiteral("tools"))->addAction(QStringLiteral("Capture"));
    window.statusBar();
    auto *area = new QMdiArea;
    window.setCentralWidget(area);
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    window.resize(screen.width() * 3 / 4, screen.height() * 3 / 4);
    return area;
}
