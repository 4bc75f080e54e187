#include "service_api/api_request.h"

namespace talv {

QString ApiRequest::fullUrl() const
{
    if (path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return path;
    QString base = baseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString tail = path;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    if (tail.isEmpty())
        return base;
    if (tail.startsWith(QLatin1Char('?')))
        return base + tail;
    return base + QLatin1Char('/') + tail;
}

QString ApiRequest::pathWithoutQuery() const
{
    const qsizetype cut = path.indexOf(QLatin1Char('?'));
    return cut < 0 ? path : path.left(cut);
}

bool ApiRequest::isIdempotent() const
{
    static const QList<QByteArray> idempotent{"GET", "HEAD", "PUT", "DELETE", "OPTIONS", "TRACE"};
    return idempotent.contains(method.toUpper());
}

bool ApiRequest::acceptsStatus(int status) const
{
    if (validateStatus)
        return validateStatus(status);
    return status >= 200 && status < 300;
}

} // namespace talv
