/*
 * Holds the one desktop object the program shares, chosen at the first Desktop() call unless
 * SetDesktop has supplied one.
 */
#include "DesktopServices.h"

#include "DesktopChooser.h"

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
        current() = ChooseDesktop();
    return *current();
}

void SetDesktop(std::unique_ptr<DesktopServices> services)
{
    // The former services are destroyed here, so references from earlier Desktop() calls become
    // invalid.
    current() = std::move(services);
}

} // namespace qsnap
