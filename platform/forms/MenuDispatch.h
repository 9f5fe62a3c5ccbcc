#pragma once
// Menu behaviour the handlers rely on: a menu's own OnClick runs before its drop-down
// shows; a shortcut acts from every window of the application while the main window
// takes input (never while a modal box is up), clicks each menu above its item from
// the menu bar down and then the item only if it is enabled, and is consumed even
// when the item is disabled.
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace qsnap {

class MenuDispatch : public QObject {
    Q_OBJECT

public:
    // The shortcuts of every item in `bar` now belong to the dispatch.
    MenuDispatch(QWidget *mainWindow, QMenuBar *bar);

    void setMenuClick(QMenu *menu, std::function<void()> onClick);
    void setItemClick(QAction *item, std::function<void()> onClick);

protected:
    // A focused text box would take Ctrl+C and the like for itself; the menu's keys win.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runShortcut(QAction *item);
    QMenuBar *bar_;
    QHash<QMenu *, std::function<void()>> menuClicks_;
    QList<QKeySequence> keys_;
};

} // namespace qsnap
