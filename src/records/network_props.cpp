#include "records/network_props.h"

namespace talv {

namespace {

// Written by earlier versions for the private range 172.20-29, it also matched the public
// addresses 172.2.x.x and 172.200-255.x.x.
const QString overWidePrivateEntry = QStringLiteral("172.2*");

QList<QString> privateRange20To29()
{
    QList<QString> entries;
    for (int second = 20; second <= 29; ++second)
        entries.append(QStringLiteral("172.%1.*").arg(second));
    return entries;
}

} // namespace

const QList<QString> &defaultBypassDomain()
{
    static const QList<QString> hosts = [] {
        QList<QString> list{
            QStringLiteral("*baidu.com"),  QStringLiteral("*bdstatic.com"),
            QStringLiteral("*taobao.com"), QStringLiteral("api.weixin.qq.com"),
            QStringLiteral("*alicdn.com"), QStringLiteral("localhost"),
            QStringLiteral("*.local"),     QStringLiteral("127.*"),
            QStringLiteral("10.*"),        QStringLiteral("172.16.*"),
            QStringLiteral("172.17.*"),    QStringLiteral("172.18.*"),
            QStringLiteral("172.19.*"),
        };
        list.append(privateRange20To29());
        list.append(
            {QStringLiteral("172.30.*"), QStringLiteral("172.31.*"), QStringLiteral("192.168.*")});
        return list;
    }();
    return hosts;
}

QList<QString> bypassForSystem(const QList<QString> &stored)
{
    QList<QString> result;
    result.reserve(stored.size());
    for (const QString &entry : stored) {
        if (entry == overWidePrivateEntry)
            result.append(privateRange20To29());
        else
            result.append(entry);
    }
    return result;
}

} // namespace talv
