#pragma once

#include "platform/protector_key_source.h"

#include <QMutex>
#include <QString>

namespace talv {

// Keeps the data protector's key as one entry of the user's credential store (the Secret
// Service on Linux). The key is made from random bytes the first time none is stored, and kept
// in memory once read. An entry that exists but cannot be read is never replaced, so values
// sealed earlier stay readable once the store is back.
class KeychainKeySource final : public ProtectorKeySource
{
public:
    explicit KeychainKeySource(QString service = QStringLiteral("TALVERO"),
                               QString entry = QStringLiteral("data-protector-key"));

    [[nodiscard]] std::optional<Bytes> key() override;

    // Removes the stored key (for tests and for a reset of the stored secrets).
    bool removeStoredKey();

private:
    QString m_service;
    QString m_entry;
    QMutex m_lock;
    std::optional<Bytes> m_key;
};

} // namespace talv
