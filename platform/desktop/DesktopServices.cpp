/*
 * Keeps the program's one set of desktop services, chosen on first use unless setDesktop()
 * supplied it.
 */
#include "desktop/DesktopServices.h"

#include "desktop/DesktopChooser.h"

namespace qsnap {

namespace {

std::unique_ptr<DesktopServices> &current()
{
    static std::unique_ptr<DesktopServices> services;
    return services;
}

} // namespace

DesktopServices &desktop()
{
    // When chooseDesktop() throws, nothing is stored and the next call chooses again.
    if (!current())
        current() = chooseDesktop();
    return *current();
}

void setDesktop(std::unique_ptr<DesktopServices> services)
{
    current() = std::move(services);
}

} // namespace qsnap
