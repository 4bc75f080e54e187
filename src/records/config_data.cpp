/*
 * Three stored configuration fields need more than the plain record read, and these readers add
 * it: a flag forced off after reading, a password to open and a fallback value.
 */
#include "records/config_data.h"
#include "records/log_category.h"

#include <QDebug>

namespace talv {

AppSetting ConfigData::readAppSetting(const QJsonValue &json, unsigned flags)
{
    AppSetting setting = JsonCodec<AppSetting>::read(json, flags);
    setting.isAnimateToPage = false;
    return setting;
}

std::optional<DAV> ConfigData::readDav(const QJsonValue &json, unsigned)
{
    if (!json.isObject())
        codec_detail::wrongType("an object", json);
    return DAV::readStored(json.toObject());
}

ThemeProps ConfigData::readThemeProps(const QJsonValue &json, unsigned)
{
    if (!json.isObject())
        codec_detail::wrongType("an object", json);
    // The kind check stands outside this block, so a theme that is no object still fails the whole
    // read.
    try {
        return ThemeProps::fromJson(json.toObject());
    } catch (const RecordError &error) {
        qCDebug(recordsLog).noquote()
            << "[Config] themeProps unreadable, using the default:" << error.message();
        return defaultThemeProps();
    }
}

} // namespace talv
