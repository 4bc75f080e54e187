/*
 * Keeps the installed shell in a function-local static, null until the first install(); installing
 * another one releases this holder's share of the previous shell.
 */
#include "control/desktop_shell.h"

namespace talv {

namespace {

std::shared_ptr<DesktopShell> &installed()
{
    static std::shared_ptr<DesktopShell> shell;
    return shell;
}

} // namespace

DesktopShell *DesktopShell::current()
{
    return installed().get();
}

void DesktopShell::install(std::shared_ptr<DesktopShell> shell)
{
    installed() = std::move(shell);
}

} // namespace talv
