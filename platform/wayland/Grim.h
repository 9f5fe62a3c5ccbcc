#pragma once
// The pixels of a screen area, read by grim through the wlroots screen-copy protocol.
#include "codec/Bitmap.h"
#include "CaptureError.h"

#include <QProcess>
#include <QRect>
#include <QString>

namespace qsnap::sway {

// grim's path; throws qsnap::Exception when it is not installed.
QString grimProgram();

// How long grim may take for one area: it reads one frame of each output.
inline constexpr int GrimTimeoutMs = 10000;

// What q_snap tells of a grim that ended with `exitCode` and said `errors`.
ECaptureError grimFailure(QProcess::ExitStatus status, int exitCode, const QByteArray &errors);

// What the outputs show inside `area` (logical coordinates) at `scale` device pixels
// per logical pixel; parts outside every output are black. Events are handled while
// grim runs. Throws qsnap::Exception when grim is missing, fails or takes longer than
// `timeoutMs`.
codec::Bitmap grimCapture(QRect area, double scale, int timeoutMs = GrimTimeoutMs);

} // namespace qsnap::sway
