#include "platform/keychain_key_source.h"
#include "platform/keychain_thread.h"
#include "platform/log_category.h"

#include <QDebug>
#include <QEventLoop>
#include <QMutexLocker>

#include <qt6keychain/keychain.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <optional>
#include <utility>

namespace talv {

namespace {

constexpr size_t keySize = 32;

// Runs a credential-store job to its end on the keychain thread. The store answers over D-Bus, so
// this waits in a local event loop; it happens once per run, when the first secret is sealed or
// opened.
KeychainAnswer runToEnd(KeychainThread::Make make)
{
    Q_ASSERT(!KeychainThread::isCurrent());
    QEventLoop loop;
    std::optional<KeychainAnswer> answer;
    KeychainThread::run(std::move(make), &loop, [&](const KeychainAnswer &given) {
        answer = given;
        loop.quit();
    });
    if (!answer)
        loop.exec();
    return *answer;
}

} // namespace

KeychainKeySource::KeychainKeySource(QString service, QString entry)
    : m_service(std::move(service)), m_entry(std::move(entry))
{
}

std::optional<Bytes> KeychainKeySource::key()
{
    QMutexLocker locker(&m_lock);
    if (m_key)
        return m_key;

    KeychainAnswer read =
        runToEnd(KeychainThread::job<QKeychain::ReadPasswordJob>(m_service, m_entry));
    if (read.error == QKeychain::NoError) {
        QByteArray &stored = read.data;
        if (stored.size() != qsizetype(keySize)) {
            qCWarning(platformLog).noquote()
                << "[DataProtector] the stored key has the wrong size; secrets stay sealed";
            return std::nullopt;
        }
        m_key = Bytes(stored.cbegin(), stored.cend());
        OPENSSL_cleanse(stored.data(), size_t(stored.size()));
        return m_key;
    }
    if (read.error != QKeychain::EntryNotFound) {
        qCWarning(platformLog).noquote()
            << "[DataProtector] credential store unavailable:" << read.errorString;
        return std::nullopt;
    }

    Bytes fresh(keySize);
    if (RAND_bytes(fresh.data(), int(fresh.size())) != 1)
        return std::nullopt;
    const QByteArray value(reinterpret_cast<const char *>(fresh.data()), qsizetype(fresh.size()));
    const KeychainAnswer write = runToEnd(KeychainThread::job<QKeychain::WritePasswordJob>(
        m_service, m_entry,
        [value](QKeychain::WritePasswordJob &job) { job.setBinaryData(value); }));
    if (write.error != QKeychain::NoError) {
        qCWarning(platformLog).noquote()
            << "[DataProtector] cannot save a key in the credential store:" << write.errorString;
        OPENSSL_cleanse(fresh.data(), fresh.size());
        return std::nullopt;
    }
    m_key = std::move(fresh);
    return m_key;
}

bool KeychainKeySource::removeStoredKey()
{
    QMutexLocker locker(&m_lock);
    const KeychainAnswer remove =
        runToEnd(KeychainThread::job<QKeychain::DeletePasswordJob>(m_service, m_entry));
    if (remove.error != QKeychain::NoError && remove.error != QKeychain::EntryNotFound)
        return false;
    if (m_key)
        OPENSSL_cleanse(m_key->data(), m_key->size());
    m_key.reset();
    return true;
}

} // namespace talv
