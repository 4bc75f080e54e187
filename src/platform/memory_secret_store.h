#pragma once

#include "platform/secret_store.h"

#include <QHash>
#include <QObject>

namespace talv {

// A secret store held in memory, for tests and for runs without a system store. Behaves like the
// system store: changes apply at once, results arrive later on the event loop.
class MemorySecretStore final : public SecretStore
{
public:
    MemorySecretStore();
    ~MemorySecretStore() override;

    void read(const QString &entry, const QObject *context, Done done) override;
    void write(const QString &entry, const QString &secret, const QObject *context,
               Done done) override;
    void remove(const QString &entry, const QObject *context, Done done) override;

    // Tests: every later operation fails (as with a locked or absent system store) and changes
    // nothing, until switched off again.
    void setFailing(bool failing) { m_failing = failing; }

    // Tests: the entries now held, without going through the event loop.
    [[nodiscard]] const QHash<QString, QString> &entries() const { return m_entries; }

private:
    void finish(const QObject *context, Done done, SecretResult result);

    QHash<QString, QString> m_entries;
    bool m_failing = false;
    QObject m_anchor; // reports are dropped when the store goes
};

} // namespace talv
