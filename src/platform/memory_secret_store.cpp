#include "platform/memory_secret_store.h"
#include "platform/log_category.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace talv {

namespace {

SecretResult failure()
{
    SecretResult result;
    result.status = SecretResult::Status::failed;
    result.error = QStringLiteral("the secret store is not available");
    return result;
}

SecretResult withStatus(SecretResult::Status status, QString value = {})
{
    SecretResult result;
    result.status = status;
    result.value = std::move(value);
    return result;
}

} // namespace

MemorySecretStore::MemorySecretStore() = default;

MemorySecretStore::~MemorySecretStore() = default;

void MemorySecretStore::read(const QString &entry, const QObject *context, Done done)
{
    if (m_failing)
        return finish(context, std::move(done), failure());
    const auto found = m_entries.constFind(entry);
    finish(context, std::move(done),
           found == m_entries.constEnd() ? withStatus(SecretResult::Status::notFound)
                                         : withStatus(SecretResult::Status::ok, *found));
}

void MemorySecretStore::write(const QString &entry, const QString &secret, const QObject *context,
                              Done done)
{
    if (m_failing)
        return finish(context, std::move(done), failure());
    m_entries.insert(entry, secret);
    finish(context, std::move(done), withStatus(SecretResult::Status::ok));
}

void MemorySecretStore::remove(const QString &entry, const QObject *context, Done done)
{
    if (m_failing)
        return finish(context, std::move(done), failure());
    m_entries.remove(entry);
    finish(context, std::move(done), withStatus(SecretResult::Status::ok));
}

void MemorySecretStore::finish(const QObject *context, Done done, SecretResult result)
{
    const bool hasContext = context != nullptr;
    QTimer::singleShot(0, &m_anchor,
                       [guard = QPointer<const QObject>(context), hasContext,
                        done = std::move(done), result = std::move(result)] {
                           if (hasContext && !guard)
                               return;
                           try {
                               done(result);
                           } catch (const std::exception &error) {
                               qCWarning(platformLog).noquote()
                                   << "[SecretStore] handler failed:" << error.what();
                           }
                       });
}

} // namespace talv
