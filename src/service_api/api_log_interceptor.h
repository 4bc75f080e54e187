#pragma once

#include "service_api/api_interceptor.h"

#include <QString>

#include <functional>

namespace talv {

// Writes every request, answer and failure as a framed block of "[tag]" lines to the debug output.
// Bodies are printed in pieces of at most `lineWidth` characters; secrets are masked.
class ApiLogInterceptor final : public ApiInterceptor
{
public:
    using Sink = std::function<void(const QString &line)>;

    explicit ApiLogInterceptor(QString tag = QStringLiteral("ApiRequest"), int lineWidth = 800,
                               Sink sink = {});

    std::optional<ApiFailure> onRequest(const ApiRequestPtr &request) override;
    void onResponse(const ApiResponse &response) override;
    void onError(const ApiFailure &failure, ErrorNext next) override;

    // JSON text indented by two blanks per level, keys in their order.
    static QString indentedJson(const JsonValue &value);
    // A body as printed: JSON objects and lists indented, anything else by its text form.
    static QString bodyText(const JsonValue &value);
    // The text cut into pieces of at most `width` characters (never between a surrogate pair).
    static QStringList pieces(const QString &text, int width);

private:
    void line(const QString &text) const;
    void open(const QString &title) const;
    void close() const;
    void printBody(const QString &text) const;
    void printResponseBody(const ApiResponse &response) const;

    QString m_tag;
    int m_lineWidth;
    Sink m_sink;
};

} // namespace talv
