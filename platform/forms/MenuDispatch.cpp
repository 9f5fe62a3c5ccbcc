#include "forms/MenuDispatch.h"

#include "forms/Application.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace qsnap {

namespace {

// The menus from the bar down to the one that holds `item`.
QList<QMenu *> menusAbove(QMenuBar *bar, QAction *item)
{
    for (QAction *top : bar->actions()) {
        QMenu *menu = top->menu();
        if (!menu)
            continue;
        if (menu->actions().contains(item))
            return {menu};
        for (QAction *inner : menu->actions()) {
            if (inner->menu() && inner->menu()->actions().contains(item))
                return {menu, inner->menu()};
        }
    }
    return {};
}

} // namespace

MenuDispatch::MenuDispatch(QWidget *mainWindow, QMenuBar *bar) : QObject(mainWindow), bar_(bar)
{
    qApp->installEventFilter(this);
    for (QAction *top : bar->actions()) {
        if (!top->menu())
            continue;
        for (QAction *item : top->menu()->actions()) {
            const QKeySequence keys = item->shortcut();
            if (keys.isEmpty())
                continue;
            // The menu still shows the keys; the application-wide shortcut acts on them.
            item->setShortcut({});
            item->setText(item->text() + u'\t' + keys.toString(QKeySequence::NativeText));
            keys_.append(keys);
            auto *shortcut = new QShortcut(keys, mainWindow);
            shortcut->setContext(Qt::ApplicationShortcut);
            connect(shortcut, &QShortcut::activated, this, [this, item] { runShortcut(item); });
        }
    }
}

bool MenuDispatch::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const QKeySequence pressed(key->keyCombination());
    if (!keys_.contains(pressed))
        return false;
    // Not claimed by the widget: the shortcut map then tries our shortcut, which acts
    // only while the main window takes input; otherwise the key reaches the widget.
    event->ignore();
    return true;
}

void MenuDispatch::setMenuClick(QMenu *menu, std::function<void()> onClick)
{
    menuClicks_.insert(menu, onClick);
    connect(menu, &QMenu::aboutToShow, this, [onClick] { guarded(onClick); });
}

void MenuDispatch::setItemClick(QAction *item, std::function<void()> onClick)
{
    connect(item, &QAction::triggered, this, [onClick] { guarded(onClick); });
}

void MenuDispatch::runShortcut(QAction *item)
{
    for (QMenu *menu : menusAbove(bar_, item)) {
        if (const auto click = menuClicks_.value(menu))
            guarded(click);
    }
    if (item->isEnabled())
        item->trigger();
}

} // namespace qsnap
