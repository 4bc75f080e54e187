#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include <qt6keychain/keychain.h>

class QObject;

namespace talv {

// What a finished job of the system's secret store said; `data` is a read's value.
struct KeychainAnswer
{
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QByteArray data;
};

// The one thread on which every job of the system's secret store runs. The store's client queues
// the jobs of the whole process on the thread of its first job, so they are all made and started
// here, in the order they are handed over. The UI thread never waits for the client library, its
// D-Bus set-up or a backend's blocking probe.
//
// Started at the first use and ended with the application object; a later use starts it again.
class KeychainThread final
{
public:
    // Makes a job on the thread; it is run without the plain-file fallback.
    using Make = std::function<QKeychain::Job *()>;
    using Finished = std::function<void(const KeychainAnswer &)>;

    // Runs `work` on the thread.
    static void post(std::function<void()> work);
    // Makes a job with `make`, runs it on the thread and hands its answer to `finished` on the
    // thread of `receiver`, which must live until then.
    static void run(Make make, QObject *receiver, Finished finished);
    // Whether the caller runs on the thread (where waiting for a job would never end).
    [[nodiscard]] static bool isCurrent();

    // Makes a job of type `Job` for `entry` of `service`; `fill` sets what else it carries (the
    // value of a write).
    template <class Job>
    [[nodiscard]] static Make job(const QString &service, const QString &entry,
                                  std::function<void(Job &)> fill = {})
    {
        return [service, entry, fill = std::move(fill)] {
            auto *made = new Job(service);
            made->setKey(entry);
            if (fill)
                fill(*made);
            return made;
        };
    }
};

} // namespace talv
