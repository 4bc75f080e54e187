#pragma once

#include "records/json_value.h"
#include "service_api/api_request.h"
#include "service_api/http_headers.h"

#include <QByteArray>
#include <QString>

namespace talv {

// An HTTP answer. A body labelled JSON arrives decoded in `json` (null for an empty one); any
// other body is text.
struct ApiResponse
{
    int statusCode = 0;
    QString statusMessage;
    HttpHeaders headers;
    QByteArray bytes;    // the raw body
    bool isJson = false; // the answer was labelled JSON and decoded into `json`
    JsonValue json;
    ApiRequestPtr request;

    [[nodiscard]] bool hasBody() const { return !bytes.isEmpty(); }
    [[nodiscard]] QString text() const { return QString::fromUtf8(bytes); }
    // The decoded body when it is a JSON object, else null.
    [[nodiscard]] JsonValue object() const
    {
        return isJson && json.isObject() ? json : JsonValue();
    }
    // "Response(200, <body>)" with secrets masked.
    [[nodiscard]] QString toText() const;
};

} // namespace talv
