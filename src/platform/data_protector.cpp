#include "platform/data_protector.h"

#include "records/stored_secret.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "platform/dpapi_data_protector_win.h"
#else
#include "platform/aes_gcm_data_protector.h"
#include "platform/keychain_key_source.h"
#endif

namespace talv {

namespace {

Bytes toBytes(const QByteArray &data)
{
    return Bytes(data.cbegin(), data.cend());
}

QByteArray toByteArray(const Bytes &data)
{
    return QByteArray(reinterpret_cast<const char *>(data.data()), qsizetype(data.size()));
}

} // namespace

std::shared_ptr<DataProtector> DataProtector::forCurrentUser()
{
#ifdef Q_OS_WIN
    return std::make_shared<DpapiDataProtector>();
#else
    return std::make_shared<AesGcmDataProtector>(std::make_shared<KeychainKeySource>());
#endif
}

void installDataProtector(std::shared_ptr<DataProtector> protector)
{
    if (!protector) {
        installSecretSealer({});
        return;
    }
    installSecretSealer(
        SecretSealer{[protector](const QByteArray &clear) -> std::optional<QByteArray> {
                         const std::optional<Bytes> sealed = protector->protect(toBytes(clear));
                         if (!sealed)
                             return std::nullopt;
                         return toByteArray(*sealed);
                     },
                     [protector](const QByteArray &sealed) -> std::optional<QByteArray> {
                         const std::optional<Bytes> clear = protector->unprotect(toBytes(sealed));
                         if (!clear)
                             return std::nullopt;
                         return toByteArray(*clear);
                     }});
}

} // namespace talv
