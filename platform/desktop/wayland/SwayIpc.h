#pragma once
// sway's IPC: one request over the socket $SWAYSOCK names, answered with JSON.
#include <QJsonDocument>

#include <cstdint>

namespace qsnap::sway {

enum class Request : uint32_t { RunCommand = 0, GetTree = 4 };

// Sends the request and waits for sway's answer. Throws qsnap::Exception when sway
// cannot be reached or answers nothing readable.
QJsonDocument request(Request type, const QByteArray &payload = {});

} // namespace qsnap::sway
