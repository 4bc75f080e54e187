#include "platform/system_proxy_backend.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "platform/wininet_system_proxy_win.h"
#else
#include "platform/combined_system_proxy.h"
#include "platform/gsettings_system_proxy.h"
#include "platform/plasma_system_proxy.h"

#include <QProcessEnvironment>
#endif

namespace talv {

std::unique_ptr<SystemProxyBackend>
SystemProxyBackend::forThisSystem([[maybe_unused]] int commandTimeoutMs)
{
#ifdef Q_OS_WIN
    return std::make_unique<WinInetSystemProxy>();
#else
    const QString program = GsettingsSystemProxy::findProgram();
    std::unique_ptr<SystemProxyBackend> gsettings;
    if (!program.isEmpty())
        gsettings = std::make_unique<GsettingsSystemProxy>(program, commandTimeoutMs);
    if (!PlasmaSystemProxy::isPlasmaSession(QProcessEnvironment::systemEnvironment()))
        return gsettings;
    // Plasma's programs read its own settings; programs of other desktops running there read
    // GNOME's, which are switched along where they exist.
    auto plasma = std::make_unique<PlasmaSystemProxy>(PlasmaSystemProxy::userConfigFile());
    std::vector<std::unique_ptr<SystemProxyBackend>> further;
    if (gsettings)
        further.push_back(std::move(gsettings));
    return std::make_unique<CombinedSystemProxy>(std::move(plasma), std::move(further));
#endif
}

} // namespace talv
