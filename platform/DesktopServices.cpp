#include "DesktopServices.h"

#include "x11/X11Desktop.h"

namespace qsnap {

namespace {
std::unique_ptr<DesktopServices> &current()
{
    static std::unique_ptr<DesktopServices> services;
    return services;
}
} // namespace

DesktopServices &Desktop()
{
    if (!current())
        current() = std::make_unique<X11Desktop>();
    return *current();
}

void SetDesktop(std::unique_ptr<DesktopServices> services)
{
    current() = std::move(services);
}

} // namespace qsnap
