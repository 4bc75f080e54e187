#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace talv {

// Secrets kept inside stored configuration (the WebDAV password) are sealed with the platform's
// per-user data protection before they are written. The platform layer installs the sealer at
// start-up; until then nothing can be sealed or opened, and such secrets are not stored.
struct SecretSealer
{
    std::function<std::optional<QByteArray>(const QByteArray &clear)> seal;
    std::function<std::optional<QByteArray>(const QByteArray &sealed)> open;
};

// Replaces the sealer in use; an empty one removes it.
void installSecretSealer(SecretSealer sealer);

// The stored text of a secret: the sealed bytes in base64. nullopt when no sealer is installed
// or sealing fails.
std::optional<QString> sealSecretForStorage(const QString &clear);

// The clear secret from its stored text; nullopt when the text is not a secret that this user
// sealed on this machine (or no sealer is installed).
std::optional<QString> openStoredSecret(const QString &stored);

} // namespace talv
