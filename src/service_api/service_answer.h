#pragma once

#include "records/json_value.h"
#include "service_api/api_response.h"

#include <QString>

#include <optional>

namespace talv {

// Reading the service's answers.
namespace service_answer {

// True when the answer's "ret" is the number 1.
[[nodiscard]] bool retIsOne(const JsonValue &answer);
// The text under `key` when it is a text that is not empty.
[[nodiscard]] std::optional<QString> text(const JsonValue &answer, const QString &key);
// The body as a JSON object whatever its label (decoded, or JSON text); none otherwise.
[[nodiscard]] std::optional<JsonValue> objectOf(const ApiResponse &response);

} // namespace service_answer

} // namespace talv
