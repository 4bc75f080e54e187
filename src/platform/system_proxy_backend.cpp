#include "platform/system_proxy_backend.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "platform/wininet_system_proxy_win.h"
#else
#include "platform/gsettings_system_proxy.h"
#endif

namespace talv {

std::unique_ptr<SystemProxyBackend>
SystemProxyBackend::forThisSystem([[maybe_unused]] int commandTimeoutMs)
{
#ifdef Q_OS_WIN
    return std::make_unique<WinInetSystemProxy>();
#else
    const QString program = GsettingsSystemProxy::findProgram();
    if (program.isEmpty())
        return nullptr;
    return std::make_unique<GsettingsSystemProxy>(program, commandTimeoutMs);
#endif
}

} // namespace talv
