#pragma once
// The desktop services through the desktop portal's interactive screenshot, for the
// Wayland desktops that offer q_snap nothing of their own (GNOME and the rest): the
// compositor's own chooser stands in for the press, and the picture it returns is
// the pick.
#include "desktop/wayland/PortalRequest.h"
#include "desktop/wayland/WaylandDesktop.h"

#include <QStringList>

#include <exception>
#include <memory>

namespace qsnap {

namespace portal {

// What a portal's answer means for the pick: a picture chosen, the choice called off,
// or a failure to report. `wlrootsChooser`: the wlroots implementation answered, whose
// chooser (slurp, then grim) tells an Escape from its own failures only by which of
// `missing` ("grim", "slurp") is not installed.
struct Answer {
    enum class Kind { Chosen, Cancelled, Failed };
    Kind kind = Kind::Failed;
    std::exception_ptr failure;
};
Answer readAnswer(uint response, const QVariantMap &results, bool wlrootsChooser, const QStringList &missing);

} // namespace portal

class PortalDesktop final : public WaylandDesktop {
public:
    // What the user is told once, before the first capture: on GNOME, how to get the
    // pick by a press through q_snap's GNOME Shell extension.
    enum class Hint { None, GnomeExtension };
    explicit PortalDesktop(Hint hint = Hint::None) : hint_(hint) {}

    void ShowApplicationMinimized() override;

protected:
    void startPick() override;
    codec::Bitmap grabPicked(WindowHandle window) override;
    void cancelPick() override;

private:
    void answered(uint response, const QVariantMap &results);

    std::unique_ptr<portal::Request> request_;
    // The picture of the last pick, taken when the user chose it.
    codec::Bitmap picture_;
    Hint hint_;
};

} // namespace qsnap
