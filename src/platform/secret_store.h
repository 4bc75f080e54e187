#pragma once

#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace talv {

// The outcome of one secret-store operation. `value` holds the secret after a successful read;
// `error` says what failed and never holds a secret. There is deliberately no text form: a
// result must never reach a log line.
struct SecretResult final
{
    enum class Status { ok, notFound, failed };

    Status status = Status::failed;
    QString value;
    QString error;

    [[nodiscard]] bool ok() const { return status == Status::ok; }
};

// The operating system's protected store for the user's secrets (service tokens, the saved login
// password): Secret Service on Linux, Credential Manager on Windows. Secrets go nowhere else: not
// into the preferences file, a log line or a text form.
//
// Every operation completes later on the calling (UI) thread by calling `done` exactly once,
// never from inside the call itself. With a `context`, `done` is dropped when the context is
// destroyed first.
class SecretStore
{
public:
    using Done = std::function<void(const SecretResult &)>;

    // Entry names of the secrets the client keeps.
    static constexpr const char *accessTokenEntry = "access_token";
    static constexpr const char *refreshTokenEntry = "refresh_token";
    static constexpr const char *passwordEntry = "password";

    // True for the entry names above: such keys belong in this store and nowhere else.
    [[nodiscard]] static bool isSecretEntry(const QString &name);

    // The store of the process: the one its owner built (start-up builds the system's store),
    // unless another one was installed.
    static SecretStore &instance();
    // Puts `store` in place of the owner's one (tests install a MemorySecretStore); null frees
    // the installed one and gives the owner's back.
    static void install(std::unique_ptr<SecretStore> store);

    virtual ~SecretStore();

    // Reads the secret under `entry`: ok with the value, notFound, or failed.
    virtual void read(const QString &entry, const QObject *context, Done done) = 0;
    // Says that `entry` is about to be read: a slow store starts reading it now, and the next
    // read of it takes that answer, unless a write or removal of the entry comes first. Others
    // do nothing.
    virtual void readAhead(const QString &entry) { (void)entry; }
    // Stores `secret` under `entry`, replacing an earlier one.
    virtual void write(const QString &entry, const QString &secret, const QObject *context,
                       Done done) = 0;
    // Removes the secret under `entry`; ok also when there was none (the entry is gone either way).
    virtual void remove(const QString &entry, const QObject *context, Done done) = 0;
};

} // namespace talv
