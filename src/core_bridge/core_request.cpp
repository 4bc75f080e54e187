#include "core_bridge/core_request.h"
#include "core_bridge/log_category.h"

#include <QDebug>
#include <QMetaObject>

#include <stdexcept>

namespace talv {

namespace {

bool fits(CoreResultKind kind, const JsonValue &value)
{
    switch (kind) {
    case CoreResultKind::text:
        return value.isString();
    case CoreResultKind::flag:
        return value.isBool();
    case CoreResultKind::any:
        return true;
    }
    return false;
}

void runGuarded(const QString &id, const CoreRequest::Callback &callback, const JsonValue &result)
{
    try {
        callback(result);
    } catch (const std::exception &error) {
        qCWarning(coreBridgeLog).noquote() << QStringLiteral("core request %1: callback failed: %2")
                                                  .arg(id, QString::fromUtf8(error.what()));
    }
}

} // namespace

CoreRequest::CoreRequest(ActionMethod method, CoreResultKind kind, QString id,
                         JsonValue defaultValue, std::function<JsonValue()> onTimeout)
    : m_method(method), m_kind(kind), m_id(std::move(id)), m_defaultValue(std::move(defaultValue)),
      m_onTimeout(std::move(onTimeout))
{
}

void CoreRequest::whenFinished(const QObject *context, Callback callback)
{
    if (!m_finished) {
        m_waiters.push_back(Waiter{QPointer<const QObject>(context), std::move(callback)});
        return;
    }
    QMetaObject::invokeMethod(
        const_cast<QObject *>(context),
        [id = m_id, result = m_result, callback = std::move(callback)] {
            runGuarded(id, callback, result);
        },
        Qt::QueuedConnection);
}

void CoreRequest::fulfil(const JsonValue &value)
{
    if (m_slotFilled)
        throw std::runtime_error("the request was answered before");
    if (!fits(m_kind, value))
        throw std::runtime_error("the reply's data does not fit the request");
    m_slotFilled = true;
    if (!m_finished)
        finish(value, true);
}

void CoreRequest::expire()
{
    if (m_finished)
        return;
    JsonValue result = m_defaultValue;
    if (m_onTimeout) {
        try {
            result = m_onTimeout();
        } catch (const std::exception &error) {
            qCWarning(coreBridgeLog).noquote()
                << QStringLiteral("core request %1: time-out value failed: %2")
                       .arg(m_id, QString::fromUtf8(error.what()));
        }
    }
    finish(std::move(result), false);
}

void CoreRequest::finish(JsonValue result, bool answered)
{
    m_finished = true;
    m_answered = answered;
    m_result = std::move(result);
    const std::vector<Waiter> waiters = std::move(m_waiters);
    m_waiters.clear();
    for (const Waiter &waiter : waiters) {
        if (waiter.context)
            runGuarded(m_id, waiter.callback, m_result);
    }
}

} // namespace talv
