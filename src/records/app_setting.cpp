#include "records/app_setting.h"

namespace talv {

const QString &defaultTestUrl()
{
    static const QString url = QStringLiteral("http://cp.cloudflare.com/generate_204");
    return url;
}

const AppSetting &defaultAppSetting()
{
    static const AppSetting setting = [] {
        AppSetting value;
        value.isAnimateToPage = false;
        return value;
    }();
    return setting;
}

} // namespace talv
