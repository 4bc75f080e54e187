#include "core_bridge/core_request.h"

#include "records/enum_traits.h"

#include <QDebug>

#include <stdexcept>

namespace talv {

namespace {

bool fits(CoreResultKind kind, const JsonValue &value)
{
    switch (kind) {
    case CoreResultKind::text: return value.isString();
    case CoreResultKind::flag: return value.isBool();
    case CoreResultKind::any: return true;
    }
    return false;
}

} // namespace

CoreRequest::CoreRequest(ActionMethod method, CoreResultKind kind, QString id,
                         JsonValue defaultValue, std::function<JsonValue()> onTimeout,
                         QObject *parent)
    : QObject(parent), m_method(method), m_kind(kind), m_id(std::move(id)),
      m_defaultValue(std::move(defaultValue)), m_onTimeout(std::move(onTimeout))
{}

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
            qWarning().noquote() << QStringLiteral("core request %1: time-out value failed: %2")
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
    emit finished();
}

} // namespace talv
