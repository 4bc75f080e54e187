#include "platform/keychain_secret_store.h"
#include "platform/keychain_thread.h"
#include "platform/log_category.h"

#include <QDebug>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qt6keychain/keychain.h>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#endif

namespace talv {

namespace {

// Hands `result` to `done`; a handler that throws is logged, not passed on.
void deliver(const SecretStore::Done &done, const SecretResult &result, const char *operation,
             const QString &entry)
{
    try {
        done(result);
    } catch (const std::exception &error) {
        qCWarning(platformLog).noquote()
            << "[SecretStore] handler of" << operation << entry << "failed:" << error.what();
    }
}

// Runs the job `make` makes on the keychain thread and reports its end to `done` on this thread;
// when a `context` is given, a destroyed context drops the report. `operation` and the entry name
// are the only things logged.
void run(KeychainThread::Make make, const char *operation, const QString &entry,
         const QObject *context, SecretStore::Done done)
{
    auto *relay = new QObject; // on this thread, until it has handed the answer on
    const QPointer<const QObject> guard(context);
    KeychainThread::run(std::move(make), relay,
                        [relay, guard, hasContext = context != nullptr, operation, entry,
                         done = std::move(done)](const KeychainAnswer &answer) {
                            relay->deleteLater();
                            if (hasContext && !guard)
                                return;
                            SecretResult result;
                            switch (answer.error) {
                            case QKeychain::NoError:
                                result.status = SecretResult::Status::ok;
                                result.value = QString::fromUtf8(answer.data);
                                break;
                            case QKeychain::EntryNotFound:
                                result.status = SecretResult::Status::notFound;
                                break;
                            default:
                                result.status = SecretResult::Status::failed;
                                result.error = answer.errorString;
                                qCWarning(platformLog).noquote()
                                    << "[SecretStore]" << operation << entry
                                    << "failed:" << result.error;
                                break;
                            }
                            deliver(done, result, operation, entry);
                        });
}

} // namespace

struct KeychainSecretStore::Ahead
{
    std::optional<SecretResult> result;
    std::vector<std::function<void(const SecretResult &)>> waiting;
};

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

void KeychainSecretStore::loadClientAhead()
{
#ifdef Q_OS_LINUX
    // The Secret Service client is loaded by name at the first operation; once it is in the
    // process, that load finds it there. It stays loaded for the rest of the run either way.
    KeychainThread::post([] { (void)dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL); });
#endif
}

void KeychainSecretStore::readAhead(const QString &entry)
{
    if (m_ahead.contains(entry))
        return;
    auto ahead = std::make_shared<Ahead>();
    m_ahead.insert(entry, ahead);
    run(KeychainThread::job<QKeychain::ReadPasswordJob>(m_service, entry), "read", entry, nullptr,
        [ahead](const SecretResult &result) {
            ahead->result = result;
            for (const auto &waiting : std::exchange(ahead->waiting, {}))
                waiting(result);
        });
}

void KeychainSecretStore::read(const QString &entry, const QObject *context, Done done)
{
    if (const std::shared_ptr<Ahead> ahead = m_ahead.take(entry)) {
        if (ahead->result) {
            QTimer::singleShot(0, context ? context : &m_anchor,
                               [done = std::move(done), result = *ahead->result, entry] {
                                   deliver(done, result, "read", entry);
                               });
            return;
        }
        // Still running: its answer comes to this read too, unless the context is gone by then.
        const QPointer<const QObject> guard(context);
        ahead->waiting.push_back([guard, hasContext = context != nullptr, done = std::move(done),
                                  entry](const SecretResult &result) {
            if (!hasContext || guard)
                deliver(done, result, "read", entry);
        });
        return;
    }
    run(KeychainThread::job<QKeychain::ReadPasswordJob>(m_service, entry), "read", entry, context,
        std::move(done));
}

void KeychainSecretStore::write(const QString &entry, const QString &secret, const QObject *context,
                                Done done)
{
    m_ahead.remove(entry);
    run(KeychainThread::job<QKeychain::WritePasswordJob>(
            m_service, entry,
            [secret](QKeychain::WritePasswordJob &job) { job.setTextData(secret); }),
        "write", entry, context, std::move(done));
}

void KeychainSecretStore::remove(const QString &entry, const QObject *context, Done done)
{
    m_ahead.remove(entry);
    run(KeychainThread::job<QKeychain::DeletePasswordJob>(m_service, entry), "remove", entry,
        context, std::move(done));
}

} // namespace talv
