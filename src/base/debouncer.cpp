#include "base/debouncer.h"
#include "base/log_category.h"

#include "base/timings.h"
#include "records/enum_traits.h"
#include "records/service_slot.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace talv {

Debouncer &Debouncer::instance()
{
    return ServiceSlot<Debouncer>::get("Debouncer");
}

Debouncer::Debouncer(QObject *parent) : QObject(parent) {}

Debouncer::~Debouncer() = default;

QString Debouncer::keyOf(DebounceTag key)
{
    return enumWire(key);
}

void Debouncer::call(const QString &key, Job job, std::optional<std::chrono::milliseconds> delay)
{
    cancel(key);
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(delay.value_or(timings().debounceDefault));
    connect(timer, &QTimer::timeout, this,
            [this, key, timer, job = std::move(job)] { fire(key, timer, job); });
    m_pending.insert(key, timer);
    timer->start();
}

void Debouncer::call(DebounceTag key, Job job, std::optional<std::chrono::milliseconds> delay)
{
    call(keyOf(key), std::move(job), delay);
}

void Debouncer::call(const QString &key, const QObject *context, Job job,
                     std::optional<std::chrono::milliseconds> delay)
{
    call(
        key,
        [guard = QPointer<const QObject>(context), job = std::move(job)] {
            if (guard)
                job();
        },
        delay);
}

void Debouncer::call(DebounceTag key, const QObject *context, Job job,
                     std::optional<std::chrono::milliseconds> delay)
{
    call(keyOf(key), context, std::move(job), delay);
}

void Debouncer::cancel(const QString &key)
{
    if (QTimer *timer = m_pending.take(key)) {
        timer->stop();
        timer->deleteLater();
    }
}

void Debouncer::cancel(DebounceTag key)
{
    cancel(keyOf(key));
}

bool Debouncer::isPending(const QString &key) const
{
    return m_pending.contains(key);
}

void Debouncer::fire(const QString &key, QTimer *timer, const Job &job)
{
    // The key is free before the job runs, so the job (or a failing one) never blocks later calls.
    // The timer goes only after the job: the lambda holding the job lives in its connection.
    if (m_pending.value(key) == timer)
        m_pending.remove(key);
    timer->deleteLater();
    try {
        job();
    } catch (const std::exception &error) {
        qCWarning(baseLog).noquote() << "[Debouncer] job" << key << "failed:" << error.what();
    } catch (...) {
        qCWarning(baseLog).noquote() << "[Debouncer] job" << key << "failed";
    }
}

} // namespace talv
