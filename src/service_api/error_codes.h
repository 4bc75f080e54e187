#pragma once

#include "records/error.h"
#include "service_api/api_failure.h"

#include <QString>

#include <exception>
#include <optional>

namespace talv {

// Codes of the messages the user sees: two letters for the area, two digits. RX01 and RX02 tell
// which kind of base URL served a request (a remote one, the built-in default).
namespace error_code {
inline const QString NW00 = QStringLiteral("NW00"), NW01 = QStringLiteral("NW01"),
                     NW02 = QStringLiteral("NW02"), NW10 = QStringLiteral("NW10"),
                     NW11 = QStringLiteral("NW11"), NW12 = QStringLiteral("NW12"),
                     NW13 = QStringLiteral("NW13"), NW30 = QStringLiteral("NW30"),
                     NW31 = QStringLiteral("NW31"), NW32 = QStringLiteral("NW32"),
                     NW33 = QStringLiteral("NW33"), NW40 = QStringLiteral("NW40"),
                     NW41 = QStringLiteral("NW41"), NW42 = QStringLiteral("NW42"),
                     NW43 = QStringLiteral("NW43"), NW50 = QStringLiteral("NW50");
inline const QString AU01 = QStringLiteral("AU01"), AU02 = QStringLiteral("AU02"),
                     AU03 = QStringLiteral("AU03"), AU04 = QStringLiteral("AU04"),
                     AU10 = QStringLiteral("AU10"), AU11 = QStringLiteral("AU11"),
                     AU12 = QStringLiteral("AU12");
inline const QString SB01 = QStringLiteral("SB01"), SB02 = QStringLiteral("SB02");
inline const QString UP00 = QStringLiteral("UP00"), UP01 = QStringLiteral("UP01"),
                     UP02 = QStringLiteral("UP02"), UP03 = QStringLiteral("UP03");
inline const QString ND01 = QStringLiteral("ND01"), VP07 = QStringLiteral("VP07"),
                     OT00 = QStringLiteral("OT00");
inline const QString RX01 = QStringLiteral("RX01"), RX02 = QStringLiteral("RX02");
} // namespace error_code

// "message [CODE]"; "[CODE]" without a message; the message alone without a code. Both parts are
// trimmed first.
QString formatCodedMessage(const QString &message, const QString &code);

QString apiErrorCode(const ApiFailure &failure);
QString apiErrorMessage(const ApiFailure &failure);
QString httpStatusMessage(std::optional<int> status);
// The coded message of a failure; a suffix of exactly RX01 or RX02 is joined to the code by "|".
QString apiErrorText(const ApiFailure &failure,
                     const std::optional<QString> &suffix = std::nullopt);
// The error of a failure of the HTTP client: its code and message as `apiErrorText` joins them.
Error apiError(const ApiFailure &failure);
// An error of no known kind, coded OT00: `text` masked, "未知错误：" when it is empty or
// "Exception".
Error otherError(const QString &text);
// The error of a caught exception: a PlatformCallError coded VP07 (its message, or
// "系统通道调用失败"), anything else as `otherError` of its text.
Error errorOf(const std::exception_ptr &error);
// True when `error` is a failure of the HTTP client (the API client has reported it already).
bool isApiFailure(const Error &error);
// The one-line developer log form of a failure.
QString apiErrorLogLine(const ApiFailure &failure);
// Writes `apiErrorLogLine` to the debug output.
void logApiError(const ApiFailure &failure);

} // namespace talv
