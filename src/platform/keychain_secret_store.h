#pragma once

#include "platform/secret_store.h"

#include <QHash>
#include <QObject>

#include <memory>

namespace talv {

// The system's secret store through qtkeychain: Secret Service on Linux, Credential Manager on
// Windows. Never falls back to storing secrets in a plain file when the system store is missing;
// the operations fail instead. The jobs run on the keychain thread; their answers come back on the
// caller's thread.
class KeychainSecretStore final : public SecretStore
{
public:
    // Name under which the entries are filed in the system store.
    static constexpr const char *defaultService = "TALVERO";

    explicit KeychainSecretStore(QString service = QLatin1String(defaultService));

    // Starts loading the system store's client library on the keychain thread, so that the first
    // job finds it there. Does nothing where the library is not loaded apart.
    static void loadClientAhead();

    void read(const QString &entry, const QObject *context, Done done) override;
    void readAhead(const QString &entry) override;
    void write(const QString &entry, const QString &secret, const QObject *context,
               Done done) override;
    void remove(const QString &entry, const QObject *context, Done done) override;

private:
    struct Ahead;

    QString m_service;
    // Reads started ahead, by entry, until the next read of the entry takes them.
    QHash<QString, std::shared_ptr<Ahead>> m_ahead;
    QObject m_anchor; // answers taken from a finished read-ahead are dropped when the store goes
};

} // namespace talv
