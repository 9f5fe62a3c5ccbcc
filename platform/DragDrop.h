#pragma once
// Dragging a capture window's picture within this process: a left press on the
// source starts the drag at once; only widgets made drop targets here accept it.
#include <QObject>

#include <functional>

class QWidget;

namespace qsnap {

enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

using DragOverHandler = std::function<void(QObject *Source, int X, int Y, TDragState State, bool &Accept)>;
using DragDropHandler = std::function<void(QObject *Source, int X, int Y)>;

// A left press (or the press of a left double click) on `source` runs `onPress`
// and starts a drag at once, without waiting for the mouse to move; the press goes
// nowhere else. Right and middle presses are left alone.
void MakeDragSource(QWidget *source, std::function<void()> onPress);

// Makes `target` take drags that MakeDragSource started in this process. `over`
// decides on each enter and move whether the drop is accepted there; `drop` runs
// once the drag has ended, each call guarded like any other entry point.
void MakeDropTarget(QWidget *target, DragOverHandler over, DragDropHandler drop);

} // namespace qsnap
