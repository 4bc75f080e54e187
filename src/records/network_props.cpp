#include "records/network_props.h"

namespace talv {

const QList<QString> &defaultBypassDomain()
{
    static const QList<QString> hosts{
        QStringLiteral("*baidu.com"),  QStringLiteral("*bdstatic.com"),
        QStringLiteral("*taobao.com"), QStringLiteral("api.weixin.qq.com"),
        QStringLiteral("*alicdn.com"), QStringLiteral("localhost"),
        QStringLiteral("*.local"),     QStringLiteral("127.*"),
        QStringLiteral("10.*"),        QStringLiteral("172.16.*"),
        QStringLiteral("172.17.*"),    QStringLiteral("172.18.*"),
        QStringLiteral("172.19.*"),    QStringLiteral("172.2*"),
        QStringLiteral("172.30.*"),    QStringLiteral("172.31.*"),
        QStringLiteral("192.168.*"),
    };
    return hosts;
}

} // namespace talv
