#include "service_api/url_policy.h"

#include <QHostAddress>

namespace talv {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isSecureOrLoopbackUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

bool isSecureOrLoopbackUrl(const QString &url)
{
    return isSecureOrLoopbackUrl(QUrl(url.trimmed(), QUrl::StrictMode));
}

} // namespace talv
