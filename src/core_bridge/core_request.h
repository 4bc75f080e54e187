#pragma once

#include "records/enums.h"
#include "records/json_value.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

namespace talv {

// What a request yields: a text, a flag, or any value passed on unchanged.
enum class CoreResultKind { text, flag, any };

// One request to the core: its pending slot and its outcome. It finishes exactly once, with the
// core's reply when that comes in time, else at its time-out with the `onTimeout` value or the
// default of its kind. Shared between CoreService (until the entry is dropped) and the callers
// that hold a CoreCall for it.
class CoreRequest final
{
public:
    CoreRequest(ActionMethod method, CoreResultKind kind, QString id, JsonValue defaultValue,
                std::function<JsonValue()> onTimeout);
    CoreRequest(const CoreRequest &) = delete;
    CoreRequest &operator=(const CoreRequest &) = delete;

    [[nodiscard]] ActionMethod method() const { return m_method; }
    [[nodiscard]] CoreResultKind kind() const { return m_kind; }
    [[nodiscard]] const QString &id() const { return m_id; }
    [[nodiscard]] const JsonValue &defaultValue() const { return m_defaultValue; }

    [[nodiscard]] bool isFinished() const { return m_finished; }
    // The outcome; null until finished.
    [[nodiscard]] const JsonValue &result() const { return m_result; }
    // Finished by the core's reply (not by the time-out).
    [[nodiscard]] bool answered() const { return m_answered; }

    using Callback = std::function<void(const JsonValue &result)>;
    // Calls `callback` with the result once the request has finished, unless `context` is gone
    // by then. When it has finished already, the call is queued to `context`'s event loop.
    void whenFinished(const QObject *context, Callback callback);

    // Puts the reply's value into the slot. Throws std::runtime_error when the value does not
    // fit the kind or the slot was filled before; a reply after the time-out fills the slot but
    // changes nothing.
    void fulfil(const JsonValue &value);
    // The time-out has passed: finishes with the `onTimeout` value, else the default.
    void expire();

private:
    struct Waiter
    {
        QPointer<const QObject> context;
        Callback callback;
    };

    void finish(JsonValue result, bool answered);

    ActionMethod m_method;
    CoreResultKind m_kind;
    QString m_id;
    JsonValue m_defaultValue;
    std::function<JsonValue()> m_onTimeout;
    JsonValue m_result;
    std::vector<Waiter> m_waiters;
    bool m_slotFilled = false;
    bool m_finished = false;
    bool m_answered = false;
};

} // namespace talv
