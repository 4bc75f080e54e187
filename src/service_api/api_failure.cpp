#include "service_api/api_failure.h"

#include "service_api/secret_mask.h"

namespace talv {

ApiFailure ApiFailure::make(ApiFailureKind kind, const ApiRequestPtr &request,
                            std::optional<QString> message)
{
    ApiFailure failure;
    failure.kind = kind;
    failure.request = request;
    failure.message = std::move(message);
    return failure;
}

QString ApiFailure::kindName(ApiFailureKind kind)
{
    switch (kind) {
    case ApiFailureKind::connectionTimeout:
        return QStringLiteral("connection timeout");
    case ApiFailureKind::sendTimeout:
        return QStringLiteral("send timeout");
    case ApiFailureKind::receiveTimeout:
        return QStringLiteral("receive timeout");
    case ApiFailureKind::badCertificate:
        return QStringLiteral("bad certificate");
    case ApiFailureKind::badResponse:
        return QStringLiteral("bad response");
    case ApiFailureKind::cancel:
        return QStringLiteral("request cancelled");
    case ApiFailureKind::connectionError:
        return QStringLiteral("connection error");
    case ApiFailureKind::other:
        break;
    }
    return QStringLiteral("unknown");
}

QString ApiFailure::toText() const
{
    QString text = QStringLiteral("ApiFailure [") + kindName(kind) + QStringLiteral("]: ") +
                   maskText(message.value_or(QStringLiteral("null")));
    if (error)
        text += QStringLiteral("\nError: ") + maskText(*error);
    return text;
}

} // namespace talv
