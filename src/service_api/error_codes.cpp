#include "service_api/error_codes.h"
#include "service_api/log_category.h"

#include "service_api/platform_call_error.h"
#include "service_api/secret_mask.h"

#include <QDebug>

namespace talv {

namespace {

// A cancel that mentions a token is the token guard's refusal.
bool cancelMentionsToken(const ApiFailure &failure)
{
    const QString joined =
        failure.message.value_or(QString()) + QLatin1Char(' ') + failure.error.value_or(QString());
    return joined.toLower().contains(QLatin1String("token"));
}

QString statusCode(std::optional<int> status)
{
    switch (status.value_or(-1)) {
    case 400:
        return error_code::NW31;
    case 401:
        return error_code::AU03;
    case 403:
        return error_code::AU04;
    case 404:
        return error_code::NW32;
    case 408:
        return error_code::NW33;
    case 429:
        return error_code::NW50;
    case 500:
        return error_code::NW40;
    case 502:
        return error_code::NW41;
    case 503:
        return error_code::NW42;
    case 504:
        return error_code::NW43;
    default:
        return error_code::NW30;
    }
}

} // namespace

QString formatCodedMessage(const QString &message, const QString &code)
{
    const QString m = message.trimmed();
    const QString c = code.trimmed();
    if (c.isEmpty())
        return m;
    if (m.isEmpty())
        return QLatin1Char('[') + c + QLatin1Char(']');
    return m + QStringLiteral(" [") + c + QLatin1Char(']');
}

QString apiErrorCode(const ApiFailure &failure)
{
    switch (failure.kind) {
    case ApiFailureKind::connectionTimeout:
        return error_code::NW10;
    case ApiFailureKind::sendTimeout:
        return error_code::NW11;
    case ApiFailureKind::receiveTimeout:
        return error_code::NW12;
    case ApiFailureKind::badCertificate:
        return error_code::NW02;
    case ApiFailureKind::connectionError:
        return error_code::NW13;
    case ApiFailureKind::badResponse:
        return statusCode(failure.status());
    case ApiFailureKind::cancel:
        return cancelMentionsToken(failure) ? error_code::AU10 : error_code::NW01;
    case ApiFailureKind::other:
        break;
    }
    return error_code::NW00;
}

QString httpStatusMessage(std::optional<int> status)
{
    switch (status.value_or(-1)) {
    case 400:
        return QStringLiteral("请求参数无效");
    case 401:
        return QStringLiteral("未授权，请重新登录");
    case 403:
        return QStringLiteral("禁止访问");
    case 404:
        return QStringLiteral("请求的资源不存在");
    case 408:
        return QStringLiteral("请求超时");
    case 429:
        return QStringLiteral("请求过于频繁，请稍后再试");
    case 500:
        return QStringLiteral("服务器内部错误");
    case 502:
    case 503:
    case 504:
        return QStringLiteral("网关或服务暂时不可用");
    default:
        break;
    }
    return QStringLiteral("服务器返回错误: ") +
           (status ? QString::number(*status) : QStringLiteral("?"));
}

QString apiErrorMessage(const ApiFailure &failure)
{
    switch (failure.kind) {
    case ApiFailureKind::connectionTimeout:
        return QStringLiteral("连接超时，请稍后再试");
    case ApiFailureKind::sendTimeout:
        return QStringLiteral("发送超时，请稍后再试");
    case ApiFailureKind::receiveTimeout:
        return QStringLiteral("接收超时，请稍后再试");
    case ApiFailureKind::badCertificate:
        return QStringLiteral("安全证书验证失败");
    case ApiFailureKind::connectionError:
        return QStringLiteral("网络连接失败，请检查网络设置");
    case ApiFailureKind::badResponse:
        return httpStatusMessage(failure.status());
    case ApiFailureKind::cancel:
        return cancelMentionsToken(failure) ? QStringLiteral("登录已失效，请重新登录")
                                            : QStringLiteral("请求已取消");
    case ApiFailureKind::other:
        break;
    }
    return QStringLiteral("请求失败: ") +
           maskText(failure.message.value_or(QStringLiteral("未知错误")));
}

QString apiErrorText(const ApiFailure &failure, const std::optional<QString> &suffix)
{
    QString code = apiErrorCode(failure);
    if (suffix && (*suffix == error_code::RX01 || *suffix == error_code::RX02))
        code += QLatin1Char('|') + *suffix;
    return formatCodedMessage(apiErrorMessage(failure), code);
}

Error apiError(const ApiFailure &failure)
{
    return {apiErrorCode(failure), apiErrorMessage(failure)};
}

Error otherError(const QString &text)
{
    const QString masked = maskText(text);
    if (masked.isEmpty() || masked == QLatin1String("Exception"))
        return {error_code::OT00, QStringLiteral("未知错误：")};
    return {error_code::OT00, masked};
}

Error errorOf(const std::exception_ptr &error)
{
    if (!error)
        return otherError(QString());
    try {
        std::rethrow_exception(error);
    } catch (const PlatformCallError &e) {
        const QString message = e.message().value_or(QString());
        return {error_code::VP07, message.isEmpty() ? QStringLiteral("系统通道调用失败") : message};
    } catch (const std::exception &e) {
        return otherError(QString::fromUtf8(e.what()));
    } catch (...) {
        return otherError(QString());
    }
}

bool isApiFailure(const Error &error)
{
    return error.code != error_code::OT00 && error.code != error_code::VP07;
}

QString apiErrorLogLine(const ApiFailure &failure)
{
    const QString code = QLatin1Char('[') + apiErrorCode(failure) + QStringLiteral("] ");
    const QString message = maskText(failure.message.value_or(QStringLiteral("null")));
    switch (failure.kind) {
    case ApiFailureKind::connectionTimeout:
        return code + QStringLiteral("Connection Timeout: ") + message;
    case ApiFailureKind::sendTimeout:
        return code + QStringLiteral("Send Timeout: ") + message;
    case ApiFailureKind::receiveTimeout:
        return code + QStringLiteral("Receive Timeout: ") + message;
    case ApiFailureKind::badCertificate:
    case ApiFailureKind::connectionError:
        return code + QStringLiteral("Unexpected Error: ") + message;
    case ApiFailureKind::badResponse:
        return code + QStringLiteral("Response Error--url:") +
               maskUrl(failure.request ? failure.request->path : QString()) + QStringLiteral(": ") +
               (failure.status() ? QString::number(*failure.status()) : QStringLiteral("null"));
    case ApiFailureKind::cancel:
        return code + QStringLiteral("Request Canceled: ") + message;
    case ApiFailureKind::other:
        break;
    }
    return code + QStringLiteral("Other Error: ") + message;
}

void logApiError(const ApiFailure &failure)
{
    qCDebug(serviceApiLog).noquote() << apiErrorLogLine(failure);
}

} // namespace talv
