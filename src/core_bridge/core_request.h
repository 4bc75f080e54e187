#pragma once

#include "records/enums.h"
#include "records/json_value.h"

#include <QObject>
#include <QString>

#include <functional>

namespace talv {

// What a request yields: a text, a flag, or any value passed on unchanged.
enum class CoreResultKind { text, flag, any };

// One request to the core: its pending slot and its outcome. It finishes exactly once, with the
// core's reply when that comes in time, else at its time-out with the `onTimeout` value or the
// default of its kind. CoreService owns it and drops it some time after it has finished.
class CoreRequest final : public QObject
{
    Q_OBJECT

public:
    CoreRequest(ActionMethod method, CoreResultKind kind, QString id, JsonValue defaultValue,
                std::function<JsonValue()> onTimeout, QObject *parent);

    [[nodiscard]] ActionMethod method() const { return m_method; }
    [[nodiscard]] CoreResultKind kind() const { return m_kind; }
    [[nodiscard]] const QString &id() const { return m_id; }
    [[nodiscard]] const JsonValue &defaultValue() const { return m_defaultValue; }

    [[nodiscard]] bool isFinished() const { return m_finished; }
    // The outcome; null until finished.
    [[nodiscard]] const JsonValue &result() const { return m_result; }
    // Finished by the core's reply (not by the time-out).
    [[nodiscard]] bool answered() const { return m_answered; }

    // Puts the reply's value into the slot. Throws std::runtime_error when the value does not
    // fit the kind or the slot was filled before; a reply after the time-out fills the slot but
    // changes nothing.
    void fulfil(const JsonValue &value);
    // The time-out has passed: finishes with the `onTimeout` value, else the default.
    void expire();

signals:
    void finished();

private:
    void finish(JsonValue result, bool answered);

    ActionMethod m_method;
    CoreResultKind m_kind;
    QString m_id;
    JsonValue m_defaultValue;
    std::function<JsonValue()> m_onTimeout;
    JsonValue m_result;
    bool m_slotFilled = false;
    bool m_finished = false;
    bool m_answered = false;
};

} // namespace talv
