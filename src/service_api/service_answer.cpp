#include "service_api/service_answer.h"

namespace talv::service_answer {

bool retIsOne(const JsonValue &answer)
{
    const JsonValue ret = answer.value(QStringLiteral("ret"));
    return ret.isNumber() && ret.toDouble() == 1.0;
}

std::optional<QString> text(const JsonValue &answer, const QString &key)
{
    const JsonValue value = answer.value(key);
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

std::optional<JsonValue> objectOf(const ApiResponse &response)
{
    if (response.isJson)
        return response.json.isObject() ? std::optional(response.json) : std::nullopt;
    const auto parsed = JsonValue::parse(response.bytes);
    if (!parsed || !parsed->isObject())
        return std::nullopt;
    return parsed;
}

} // namespace talv::service_answer
