#include "core_bridge/core_library_client.h"

#include "core_bridge/core_library_error.h"
#include "core_bridge/port_registry.h"

namespace talv {

CoreLibraryClient::CoreLibraryClient(const QString &library)
    : m_library(library), m_bindings(m_library)
{
    if (!m_library.load())
        throw CoreLibraryError(
            QStringLiteral("cannot open the core library: %1").arg(m_library.errorString()));
    m_bindings.initNativeApiBridge(PortRegistry::nativeApi());
}

} // namespace talv
