#pragma once

#include "records/enums.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace talv {

// Keyed delayed calls: a job runs once a burst of calls under its key has ended. A call under a
// key replaces the job pending under that key, so of several calls within the delay only the last
// job runs, a full delay after that call. Keys never affect each other. Used from the UI thread;
// the timers run on its event loop.
class Debouncer final : public QObject
{
    Q_OBJECT

public:
    using Job = std::function<void()>;

    // The one of the process, built by start-up (tests build their own).
    static Debouncer &instance();

    explicit Debouncer(QObject *parent = nullptr);
    ~Debouncer() override;

    // Runs `job` after `delay` (by default the debounce duration of `timings()`) unless another
    // call under `key` comes first. With a `context`, the job is dropped when the context is
    // destroyed before the delay ends.
    void call(const QString &key, Job job, std::optional<std::chrono::milliseconds> delay = {});
    void call(DebounceTag key, Job job, std::optional<std::chrono::milliseconds> delay = {});
    void call(const QString &key, const QObject *context, Job job,
              std::optional<std::chrono::milliseconds> delay = {});
    void call(DebounceTag key, const QObject *context, Job job,
              std::optional<std::chrono::milliseconds> delay = {});

    // Drops the job pending under `key`, if any.
    void cancel(const QString &key);
    void cancel(DebounceTag key);

    [[nodiscard]] bool isPending(const QString &key) const;
    [[nodiscard]] bool isPending(DebounceTag key) const { return isPending(keyOf(key)); }

    // The key text of a tag: its wire name ("addCheckIpNum").
    [[nodiscard]] static QString keyOf(DebounceTag key);

private:
    void fire(const QString &key, QTimer *timer, const Job &job);

    QHash<QString, QTimer *> m_pending;
};

} // namespace talv
