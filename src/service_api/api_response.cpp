#include "service_api/api_response.h"

#include "service_api/secret_mask.h"

namespace talv {

QString ApiResponse::toText() const
{
    QString body;
    if (isJson)
        body = QString::fromUtf8(maskJson(json).toJsonText());
    else
        body = maskText(text());
    return QStringLiteral("Response(%1, %2)").arg(statusCode).arg(body);
}

} // namespace talv
