#pragma once
// A window that only records the presses it is given: where a pick's press arrives,
// and the keys (Escape, when the pick is called off).
#include <QKeyEvent>
#include <QList>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

namespace qsnap::test {

class PressRecorder : public QWidget {
public:
    QList<Qt::MouseButton> buttons;
    QList<QPoint> globalPositions;
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
    void mousePressEvent(QMouseEvent *event) override
    {
        buttons << event->button();
        globalPositions << event->globalPosition().toPoint();
    }
};

} // namespace qsnap::test
