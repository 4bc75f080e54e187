#include "records/stored_secret.h"

#include <QMutex>
#include <QMutexLocker>

namespace talv {

namespace {

QMutex &sealerLock()
{
    static QMutex lock;
    return lock;
}

SecretSealer &currentSealer()
{
    static SecretSealer sealer;
    return sealer;
}

SecretSealer sealerInUse()
{
    QMutexLocker locker(&sealerLock());
    return currentSealer();
}

} // namespace

void installSecretSealer(SecretSealer sealer)
{
    QMutexLocker locker(&sealerLock());
    currentSealer() = std::move(sealer);
}

std::optional<QString> sealSecretForStorage(const QString &clear)
{
    const SecretSealer sealer = sealerInUse();
    if (!sealer.seal)
        return std::nullopt;
    const std::optional<QByteArray> sealed = sealer.seal(clear.toUtf8());
    if (!sealed)
        return std::nullopt;
    return QString::fromLatin1(sealed->toBase64());
}

std::optional<QString> openStoredSecret(const QString &stored)
{
    const SecretSealer sealer = sealerInUse();
    if (!sealer.open || stored.isEmpty())
        return std::nullopt;
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> clear = sealer.open(decoded.decoded);
    if (!clear)
        return std::nullopt;
    return QString::fromUtf8(*clear);
}

} // namespace talv
