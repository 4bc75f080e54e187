#pragma once

#include "records/record.h"

namespace talv {

// Address of the latency tests unless the user sets another.
const QString &defaultTestUrl();

// Application switches and the latency-test address. The initialisers are what the reader puts
// in for a missing key; `defaultAppSetting()` differs from them in isAnimateToPage.
struct AppSetting final
{
    std::optional<QString> locale;
    bool onlyStatisticsProxy = false;
    bool autoLaunch = false;
    bool silentLaunch = false;
    bool autoRun = false;
    bool openLogs = false;
    bool closeConnections = true;
    QString testUrl = defaultTestUrl();
    bool isAnimateToPage = true;
    bool autoCheckUpdate = true;
    bool showLabel = false;
    bool disclaimerAccepted = false;
    bool minimizeOnExit = true;
    bool hidden = false;

    static constexpr const char *recordName = "AppSetting";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(
            field(&AppSetting::locale, "locale"),
            field(&AppSetting::onlyStatisticsProxy, "onlyStatisticsProxy"),
            field(&AppSetting::autoLaunch, "autoLaunch"),
            field(&AppSetting::silentLaunch, "silentLaunch"),
            field(&AppSetting::autoRun, "autoRun"), field(&AppSetting::openLogs, "openLogs"),
            field(&AppSetting::closeConnections, "closeConnections"),
            field(&AppSetting::testUrl, "testUrl"),
            field(&AppSetting::isAnimateToPage, "isAnimateToPage"),
            field(&AppSetting::autoCheckUpdate, "autoCheckUpdate"),
            field(&AppSetting::showLabel, "showLabel"),
            field(&AppSetting::disclaimerAccepted, "disclaimerAccepted"),
            field(&AppSetting::minimizeOnExit, "minimizeOnExit"),
            field(&AppSetting::hidden, "hidden"));
        return list;
    }
    friend bool operator==(const AppSetting &, const AppSetting &) = default;

    static AppSetting fromJson(const QJsonObject &object)
    {
        return records::fromJson<AppSetting>(object);
    }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

// The settings of a new configuration: as read from an empty object, but isAnimateToPage false.
const AppSetting &defaultAppSetting();

} // namespace talv
