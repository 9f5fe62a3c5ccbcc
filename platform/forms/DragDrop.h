#pragma once
// Dragging a capture window's picture: a left press on the source starts the drag
// at once. Within this process only widgets made drop targets here take it; other
// programs are offered the picture as image/png and as a PNG file (text/uri-list).
#include "picture/Picture.h"

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace qsnap {

enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

using DragOverHandler = std::function<void(QObject *Source, int X, int Y, TDragState State, bool &Accept)>;
using DragDropHandler = std::function<void(QObject *Source, int X, int Y)>;

// What a drag carries to other programs: the picture, and the caption its file is
// named after.
struct DragPicture {
    TPicture picture;
    QString caption;
};

// A left press (or the press of a left double click) on `source` runs `onPress`,
// takes the picture from `content` and starts a drag at once, without waiting for
// the mouse to move; the press goes nowhere else. Right and middle presses are left
// alone. The PNG is encoded, and its file written, only when a program asks for them.
void makeDragSource(QWidget *source, std::function<void()> onPress, std::function<DragPicture()> content);

// Makes `target` take drags that makeDragSource started in this process. `over`
// decides on each enter and move whether the drop is accepted there; `drop` runs
// once the drag has ended, each call guarded like any other entry point.
void makeDropTarget(QWidget *target, DragOverHandler over, DragDropHandler drop);

// The name of the PNG file a drag hands out for a picture of that caption: the
// caption's last path element without a picture file's extension, with what other
// file systems refuse replaced by "_", never hidden, short enough for any file
// system, "無題" when nothing is left; then ".png".
QString dragFileName(const QString &caption);

} // namespace qsnap
