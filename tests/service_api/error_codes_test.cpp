#include "service_api/error_codes.h"
#include "service_api/platform_call_error.h"
#include "service_api/token_guard_interceptor.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace talv {
namespace {

ApiFailure failureOfKind(ApiFailureKind kind, std::optional<int> status = std::nullopt)
{
    auto request = std::make_shared<ApiRequest>();
    request->path = QStringLiteral("/user/profile");
    ApiFailure failure = ApiFailure::make(kind, request, QStringLiteral("detail"));
    if (status) {
        failure.response = ApiResponse{};
        failure.response->statusCode = *status;
    }
    return failure;
}

TEST(FormatCodedMessage, TrimsBothPartsAndBracketsTheCode)
{
    struct Case
    {
        QString message, code, expected;
    } cases[] = {
        {QStringLiteral("  节点错误 "), QStringLiteral("ND01"), QStringLiteral("节点错误 [ND01]")},
        {QString(), QStringLiteral("ND01"), QStringLiteral("[ND01]")},
        {QStringLiteral(" 节点错误 "), QString(), QStringLiteral("节点错误")},
        {QString(), QString(), QString()},
        {QStringLiteral("登录失败: "), QStringLiteral("AU01"), QStringLiteral("登录失败: [AU01]")},
        // the full-width colon is no white space
        {QStringLiteral("套餐信息："), QStringLiteral("AU11"), QStringLiteral("套餐信息： [AU11]")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatCodedMessage(c.message, c.code), c.expected) << c.message.toStdString();
}

TEST(ApiErrorText, EveryFailureKindAndStatusHasItsCodeAndMessage)
{
    struct Case
    {
        ApiFailureKind kind;
        std::optional<int> status;
        QString expected;
    } cases[] = {
        {ApiFailureKind::connectionTimeout, {}, QStringLiteral("连接超时，请稍后再试 [NW10]")},
        {ApiFailureKind::sendTimeout, {}, QStringLiteral("发送超时，请稍后再试 [NW11]")},
        {ApiFailureKind::receiveTimeout, {}, QStringLiteral("接收超时，请稍后再试 [NW12]")},
        {ApiFailureKind::badCertificate, {}, QStringLiteral("安全证书验证失败 [NW02]")},
        {ApiFailureKind::connectionError,
         {},
         QStringLiteral("网络连接失败，请检查网络设置 [NW13]")},
        {ApiFailureKind::other, {}, QStringLiteral("请求失败: detail [NW00]")},
        {ApiFailureKind::cancel, {}, QStringLiteral("请求已取消 [NW01]")},
        {ApiFailureKind::badResponse, 400, QStringLiteral("请求参数无效 [NW31]")},
        {ApiFailureKind::badResponse, 401, QStringLiteral("未授权，请重新登录 [AU03]")},
        {ApiFailureKind::badResponse, 403, QStringLiteral("禁止访问 [AU04]")},
        {ApiFailureKind::badResponse, 404, QStringLiteral("请求的资源不存在 [NW32]")},
        {ApiFailureKind::badResponse, 408, QStringLiteral("请求超时 [NW33]")},
        {ApiFailureKind::badResponse, 429, QStringLiteral("请求过于频繁，请稍后再试 [NW50]")},
        {ApiFailureKind::badResponse, 500, QStringLiteral("服务器内部错误 [NW40]")},
        {ApiFailureKind::badResponse, 502, QStringLiteral("网关或服务暂时不可用 [NW41]")},
        {ApiFailureKind::badResponse, 503, QStringLiteral("网关或服务暂时不可用 [NW42]")},
        {ApiFailureKind::badResponse, 504, QStringLiteral("网关或服务暂时不可用 [NW43]")},
        {ApiFailureKind::badResponse, 418, QStringLiteral("服务器返回错误: 418 [NW30]")},
        {ApiFailureKind::badResponse, {}, QStringLiteral("服务器返回错误: ? [NW30]")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(apiErrorText(failureOfKind(c.kind, c.status)), c.expected)
            << c.expected.toStdString();

    ApiFailure noMessage = failureOfKind(ApiFailureKind::other);
    noMessage.message.reset();
    EXPECT_EQ(apiErrorText(noMessage), QStringLiteral("请求失败: 未知错误 [NW00]"));
}

TEST(ApiErrorText, SuffixOnlyForTheTwoBaseUrlCodes)
{
    const ApiFailure timeout = failureOfKind(ApiFailureKind::connectionTimeout);
    EXPECT_EQ(apiErrorText(timeout, QStringLiteral("RX02")),
              QStringLiteral("连接超时，请稍后再试 [NW10|RX02]"));
    EXPECT_EQ(apiErrorText(timeout, QStringLiteral("RX01")),
              QStringLiteral("连接超时，请稍后再试 [NW10|RX01]"));
    EXPECT_EQ(apiErrorText(timeout, QStringLiteral("RX03")),
              QStringLiteral("连接超时，请稍后再试 [NW10]"));
    EXPECT_EQ(apiErrorText(timeout, QStringLiteral("rx02")),
              QStringLiteral("连接超时，请稍后再试 [NW10]"));
}

TEST(ApiErrorText, ACancelThatMentionsATokenAsksToSignInAgain)
{
    ApiFailure guard = failureOfKind(ApiFailureKind::cancel);
    guard.message.reset();
    guard.error = TokenGuardInterceptor::refusalText();
    EXPECT_EQ(apiErrorText(guard, QStringLiteral("RX02")),
              QStringLiteral("登录已失效，请重新登录 [AU10|RX02]"));

    ApiFailure shouting = failureOfKind(ApiFailureKind::cancel);
    shouting.message = QStringLiteral("the TOKEN is gone");
    EXPECT_EQ(apiErrorCode(shouting), QStringLiteral("AU10"));

    ApiFailure bare = failureOfKind(ApiFailureKind::cancel);
    bare.message.reset();
    EXPECT_EQ(apiErrorCode(bare), QStringLiteral("NW01"));
}

TEST(ErrorOf, CodesEveryKindOfError)
{
    const auto caught = [](auto &&thrower) {
        try {
            thrower();
        } catch (...) {
            return errorOf(std::current_exception());
        }
        return Error();
    };
    const Error timeout = apiError(failureOfKind(ApiFailureKind::receiveTimeout));
    EXPECT_EQ(timeout.text(), QStringLiteral("接收超时，请稍后再试 [NW12]"));
    EXPECT_TRUE(isApiFailure(timeout));
    const struct
    {
        Error error;
        QString text;
    } cases[] = {
        {caught([] { throw PlatformCallError(QStringLiteral("无权限")); }),
         QStringLiteral("无权限 [VP07]")},
        {caught([] { throw PlatformCallError(); }), QStringLiteral("系统通道调用失败 [VP07]")},
        {caught([] { throw std::runtime_error("disk full"); }), QStringLiteral("disk full [OT00]")},
        {caught([] { throw std::runtime_error("Exception"); }),
         QStringLiteral("未知错误： [OT00]")},
        {caught([] { throw std::runtime_error(""); }), QStringLiteral("未知错误： [OT00]")},
        {caught([] { throw 42; }), QStringLiteral("未知错误： [OT00]")},
        {errorOf(nullptr), QStringLiteral("未知错误： [OT00]")},
        {otherError(QStringLiteral("the API client is gone")),
         QStringLiteral("the API client is gone [OT00]")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.error.text(), c.text);
        EXPECT_FALSE(isApiFailure(c.error)) << c.text.toStdString();
    }
}

TEST(ApiErrorLogLine, OneLinePerKindWithoutSecrets)
{
    EXPECT_EQ(apiErrorLogLine(failureOfKind(ApiFailureKind::connectionTimeout)),
              QStringLiteral("[NW10] Connection Timeout: detail"));
    EXPECT_EQ(apiErrorLogLine(failureOfKind(ApiFailureKind::connectionError)),
              QStringLiteral("[NW13] Unexpected Error: detail"));
    ApiFailure cancel = failureOfKind(ApiFailureKind::cancel);
    cancel.message.reset();
    EXPECT_EQ(apiErrorLogLine(cancel), QStringLiteral("[NW01] Request Canceled: null"));

    ApiFailure status = failureOfKind(ApiFailureKind::badResponse, 503);
    status.request->path = QStringLiteral("/qr_login/status?device_code=SECRET123");
    const QString line = apiErrorLogLine(status);
    EXPECT_TRUE(line.startsWith(
        QStringLiteral("[NW42] Response Error--url:/qr_login/status?device_code=")));
    EXPECT_TRUE(line.endsWith(QStringLiteral(": 503")));
    EXPECT_FALSE(line.contains(QStringLiteral("SECRET123")));
}

} // namespace
} // namespace talv
