/*
 * Answers desktop requests from fields a test sets, without touching a real screen. Each service
 * call adds its name to one shared list, so a test can check the order of calls as well as the
 * resulting flags. The test reaches both through the reference from installScriptedDesktop.
 */
#include "ScriptedDesktop.h"

#include <cstring>

namespace qsnap::test {

void ScriptedDesktop::ShowApplicationMinimized()
{
    calls << QStringLiteral("ShowApplicationMinimized");
    minimized = true;
}

void ScriptedDesktop::ShowApplicationDefault()
{
    calls << QStringLiteral("ShowApplicationDefault");
    minimized = false;
}

void ScriptedDesktop::SetCapture(QWidget *)
{
    calls << QStringLiteral("SetCapture");
    captured = true;
}

void ScriptedDesktop::ReleaseCapture()
{
    calls << QStringLiteral("ReleaseCapture");
    captured = false;
}

WindowHandle ScriptedDesktop::PickedWindow()
{
    calls << QStringLiteral("PickedWindow");
    return windowAtCursor;
}

codec::Bitmap ScriptedDesktop::GrabWindow(WindowHandle)
{
    calls << QStringLiteral("GrabWindow");
    if (!windowRect)
        return {};
    const QRect rect = *windowRect;
    // Without a reader, a rectangle alone is enough for a successful grab of that size.
    return readScreen ? readScreen(rect) : solidBitmap(rect.width(), rect.height(), 0x336699);
}

codec::Bitmap solidBitmap(int width, int height, uint32_t rgb)
{
    codec::Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPerPixel = 32;
    bitmap.stride = codec::Bitmap::strideFor(width, 32);
    // The cast makes the byte count a size_t product.
    bitmap.pixels = codec::PixelBuffer(bitmap.stride * size_t(height));
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(bitmap.row(y));
        for (int x = 0; x < width; ++x)
            row[x] = rgb;
    }
    return bitmap;
}

ScriptedDesktop &installScriptedDesktop()
{
    auto desktop = std::make_unique<ScriptedDesktop>();
    // Taken before the move, which leaves the local pointer null; setDesktop receives the
    // ownership.
    ScriptedDesktop &ref = *desktop;
    setDesktop(std::move(desktop));
    return ref;
}

} // namespace qsnap::test
