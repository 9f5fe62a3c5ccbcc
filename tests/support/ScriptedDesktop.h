#pragma once
// A desktop for tests without an X server: it records what the program asks of it
// and answers from a script.
#include "desktop/DesktopServices.h"

#include <QRect>
#include <QStringList>

#include <functional>
#include <optional>

namespace qsnap::test {

class ScriptedDesktop : public DesktopServices {
public:
    // What the next grab finds: the window at the cursor (0: none), its rectangle
    // (nothing: it went away during the pause) and how reading the screen ends.
    WindowHandle windowAtCursor = 0;
    std::optional<QRect> windowRect;
    std::function<codec::Bitmap(QRect)> readScreen;

    // Every call in order, by name.
    QStringList calls;
    bool minimized = false;
    bool captured = false;

    void ShowApplicationMinimized() override;
    void ShowApplicationDefault() override;
    void SetCapture(QWidget *window) override;
    void ReleaseCapture() override;
    WindowHandle PickedWindow() override;
    codec::Bitmap GrabWindow(WindowHandle window) override;
};

// A 32-bit bitmap of the given size, filled with one colour (0x00RRGGBB).
codec::Bitmap solidBitmap(int width, int height, uint32_t rgb);

// Installs a fresh scripted desktop and returns it.
ScriptedDesktop &installScriptedDesktop();

} // namespace qsnap::test
