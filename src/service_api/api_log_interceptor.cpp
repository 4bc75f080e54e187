#include "service_api/api_log_interceptor.h"
#include "service_api/log_category.h"

#include "service_api/secret_mask.h"

#include <QDateTime>
#include <QDebug>

namespace talv {

namespace {

void appendIndented(QString &out, const JsonValue &value, int depth)
{
    const QString pad(2 * (depth + 1), QLatin1Char(' '));
    const QString closePad(2 * depth, QLatin1Char(' '));
    if (value.isObject()) {
        const auto &members = value.toObject();
        if (members.empty()) {
            out += QStringLiteral("{}");
            return;
        }
        out += QStringLiteral("{\n");
        for (size_t i = 0; i < members.size(); ++i) {
            out += pad + QString::fromUtf8(JsonValue(members[i].first).toJsonText()) +
                   QStringLiteral(": ");
            appendIndented(out, members[i].second, depth + 1);
            out += i + 1 < members.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        out += closePad + QLatin1Char('}');
        return;
    }
    if (value.isArray()) {
        const auto &items = value.toArray();
        if (items.empty()) {
            out += QStringLiteral("[]");
            return;
        }
        out += QStringLiteral("[\n");
        for (size_t i = 0; i < items.size(); ++i) {
            out += pad;
            appendIndented(out, items[i], depth + 1);
            out += i + 1 < items.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        out += closePad + QLatin1Char(']');
        return;
    }
    out += QString::fromUtf8(value.toJsonText());
}

QString headerValueList(const QList<QByteArray> &values)
{
    QStringList texts;
    for (const QByteArray &value : values)
        texts.append(QString::fromUtf8(value));
    return QLatin1Char('[') + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

ApiLogInterceptor::ApiLogInterceptor(QString tag, int lineWidth, Sink sink)
    : m_tag(std::move(tag)), m_lineWidth(lineWidth > 0 ? lineWidth : 800), m_sink(std::move(sink))
{
}

QString ApiLogInterceptor::indentedJson(const JsonValue &value)
{
    QString out;
    appendIndented(out, value, 0);
    return out;
}

QString ApiLogInterceptor::bodyText(const JsonValue &value)
{
    if (value.isObject() || value.isArray())
        return indentedJson(value);
    return value.toDisplayText();
}

QStringList ApiLogInterceptor::pieces(const QString &text, int width)
{
    QStringList out;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype length = std::min<qsizetype>(width, text.size() - start);
        if (length > 1 && start + length < text.size() &&
            text.at(start + length - 1).isHighSurrogate())
            --length;
        out.append(text.mid(start, length));
        start += length;
    }
    if (out.isEmpty())
        out.append(QString());
    return out;
}

void ApiLogInterceptor::line(const QString &text) const
{
    const QString full = QLatin1Char('[') + m_tag + QStringLiteral("] ") + text;
    if (m_sink)
        m_sink(full);
    else
        qCDebug(serviceApiLog).noquote() << full;
}

void ApiLogInterceptor::open(const QString &title) const
{
    const QString dashes(28, QLatin1Char('-'));
    line(QLatin1Char('[') +
         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
         QStringLiteral("] ") + dashes + QLatin1Char(' ') + title + QLatin1Char(' ') + dashes);
}

void ApiLogInterceptor::close() const
{
    line(QString(72, QLatin1Char('-')));
}

void ApiLogInterceptor::printBody(const QString &text) const
{
    for (const QString &piece : pieces(text, m_lineWidth))
        line(QStringLiteral("  ") + piece);
}

void ApiLogInterceptor::printResponseBody(const ApiResponse &response) const
{
    if (response.isJson)
        printBody(bodyText(maskJson(response.json)));
    else
        printBody(maskText(response.text()));
}

std::optional<ApiFailure> ApiLogInterceptor::onRequest(const ApiRequestPtr &request)
{
    open(QStringLiteral("请求开始"));
    line(QStringLiteral("请求方法: ") + QString::fromLatin1(request->method));
    line(QStringLiteral("请求URL: ") + maskUrl(request->fullUrl()));
    line(QStringLiteral("请求头:"));
    for (const auto &[name, value] : request->headers.entries())
        line(QStringLiteral("  ") + QString::fromUtf8(name) + QStringLiteral(": ") +
             QString::fromUtf8(maskHeader(name, value)));
    if (!request->extra.isEmpty()) {
        line(QStringLiteral("额外参数:"));
        for (auto it = request->extra.cbegin(); it != request->extra.cend(); ++it)
            line(QStringLiteral("  ") + it.key() + QStringLiteral(": ") + it.value().toString());
    }
    if (request->method != "GET") {
        line(QStringLiteral("请求体:"));
        if (request->data)
            printBody(bodyText(maskJson(*request->data)));
    }
    close();
    return std::nullopt;
}

void ApiLogInterceptor::onResponse(const ApiResponse &response)
{
    open(QStringLiteral("响应开始"));
    line(QStringLiteral("响应状态: ") + QString::number(response.statusCode) + QLatin1Char(' ') +
         response.statusMessage);
    line(QStringLiteral("响应头:"));
    QList<QByteArray> seen;
    for (const auto &[name, value] : response.headers.entries()) {
        if (seen.contains(name.toLower()))
            continue;
        seen.append(name.toLower());
        QList<QByteArray> values;
        for (const QByteArray &v : response.headers.values(name))
            values.append(maskHeader(name, v));
        line(QStringLiteral("  ") + QString::fromUtf8(name) + QStringLiteral(": ") +
             headerValueList(values));
    }
    line(QStringLiteral("响应体:"));
    printResponseBody(response);
    close();
}

void ApiLogInterceptor::onError(const ApiFailure &failure, ErrorNext next)
{
    open(QStringLiteral("错误开始"));
    line(QStringLiteral("错误类型: ") + ApiFailure::kindName(failure.kind));
    line(QStringLiteral("错误信息: ") + maskText(failure.message.value_or(QStringLiteral("null"))));
    line(QStringLiteral("请求URL: ") +
         (failure.request ? maskUrl(failure.request->fullUrl()) : QString()));
    if (failure.response) {
        const ApiResponse &response = *failure.response;
        line(QStringLiteral("响应状态: ") + QString::number(response.statusCode));
        line(QStringLiteral("响应头:"));
        for (const auto &[name, value] : response.headers.entries())
            line(QStringLiteral("  ") + QString::fromUtf8(name) + QStringLiteral(": ") +
                 QString::fromUtf8(maskHeader(name, value)));
        if (response.hasBody()) {
            line(QStringLiteral("错误响应体:"));
            printResponseBody(response);
        }
    }
    line(QStringLiteral("堆栈信息: ") +
         (failure.origin.isEmpty() ? QStringLiteral("null") : failure.origin));
    close();
    next(failure);
}

} // namespace talv
