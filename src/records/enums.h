/*
 * Binds each enum to a constexpr table that the templates in enum_traits.h search. Every enum is
 * followed by its EnumTraits specialisation, which makes it satisfy TableEnum. Decoding runs from
 * a JSON text through enumFromWire to the value; writing runs back through enumEntry to the wire
 * column. The searches are linear and give no sign of a missing row: enumEntry then answers with
 * row 0, while enumPosition gives -1. A new value therefore needs its enumerator, its row and a
 * larger array size in the same edit.
 */
#pragma once

// Every enum of the client with its value names and wire texts, in declaration order.
// Enums whose values never appear in JSON keep their names as wire texts; nothing reads them.

#include "records/enum_traits.h"

namespace talv {

// Texts are matched case-sensitively: "URLTest" decodes, while "urltest" makes decodeEnum throw
// with a message that ends in "Selector, URLTest, Fallback, LoadBalance, Relay".
enum class GroupType { Selector, URLTest, Fallback, LoadBalance, Relay };

// Has to be visible before a helper is used with GroupType, because the primary template is only
// declared and TableEnum would not hold without this.
template <> struct EnumTraits<GroupType>
{
    // A plain literal that enumText puts before the full stop, so renaming the enum does not
    // change it.
    static constexpr std::string_view typeName = "GroupType";
    // The outer braces open the std::array, the inner ones its built-in array. A sixth row would
    // not compile with size 5, but a missing row would leave a value-initialised last entry with
    // empty texts, and enumFromWire would then match "" to Selector.
    static constexpr std::array<EnumEntry<GroupType>, 5> entries{{
        {GroupType::Selector, "Selector", "Selector"},
        {GroupType::URLTest, "URLTest", "URLTest"},
        {GroupType::Fallback, "Fallback", "Fallback"},
        {GroupType::LoadBalance, "LoadBalance", "LoadBalance"},
        {GroupType::Relay, "Relay", "Relay"},
    }};
};

// rule comes first and so has the number 0: Mode{} is rule, and enumEntry also falls back to that
// row for a number outside the enum, such as Mode(7).
enum class Mode { rule, global, direct };

template <> struct EnumTraits<Mode>
{
    static constexpr std::string_view typeName = "Mode";
    // Static constexpr members are implicitly inline, so all sources that include this header
    // share one table, and it is ready before any dynamic initialisation runs.
    static constexpr std::array<EnumEntry<Mode>, 3> entries{{
        {Mode::rule, "rule", "rule"},
        {Mode::global, "global", "global"},
        {Mode::direct, "direct", "direct"},
    }};
};

// The relational operators follow this order, so warning < error holds and silent is greater than
// the other four. Moving an enumerator changes such comparisons.
enum class LogLevel { debug, info, warning, error, silent };

template <> struct EnumTraits<LogLevel>
{
    static constexpr std::string_view typeName = "LogLevel";
    static constexpr std::array<EnumEntry<LogLevel>, 5> entries{{
        {LogLevel::debug, "debug", "debug"},
        {LogLevel::info, "info", "info"},
        {LogLevel::warning, "warning", "warning"},
        {LogLevel::error, "error", "error"},
        {LogLevel::silent, "silent", "silent"},
    }};
};

// Runs from the smallest unit to the largest, so the position counts the steps above B:
// enumPosition gives 0 for B and 3 for GB.
enum class TrafficUnit { B, KB, MB, GB, TB };

template <> struct EnumTraits<TrafficUnit>
{
    static constexpr std::string_view typeName = "TrafficUnit";
    static constexpr std::array<EnumEntry<TrafficUnit>, 5> entries{{
        {TrafficUnit::B, "B", "B"},
        {TrafficUnit::KB, "KB", "KB"},
        {TrafficUnit::MB, "MB", "MB"},
        {TrafficUnit::GB, "GB", "GB"},
        {TrafficUnit::TB, "TB", "TB"},
    }};
};

// none is an ordinary value and not the absence of one: decodeOptionalEnum turns the text "none"
// into ProxiesSortType::none, but a JSON null into std::nullopt.
enum class ProxiesSortType { none, delay, name };

template <> struct EnumTraits<ProxiesSortType>
{
    static constexpr std::string_view typeName = "ProxiesSortType";
    static constexpr std::array<EnumEntry<ProxiesSortType>, 3> entries{{
        {ProxiesSortType::none, "none", "none"},
        {ProxiesSortType::delay, "delay", "delay"},
        {ProxiesSortType::name, "name", "name"},
    }};
};

// TunStack{} is gvisor, the first enumerator, so code that wants system or mixed has to name it.
enum class TunStack { gvisor, system, mixed };

template <> struct EnumTraits<TunStack>
{
    static constexpr std::string_view typeName = "TunStack";
    // enumSupportedValues walks the rows in this order and gives "gvisor, system, mixed"; moving a
    // row changes the error text of decodeEnum.
    static constexpr std::array<EnumEntry<TunStack>, 3> entries{{
        {TunStack::gvisor, "gvisor", "gvisor"},
        {TunStack::system, "system", "system"},
        {TunStack::mixed, "mixed", "mixed"},
    }};
};

// The wire texts keep the inner capital, so "acceptselected" or "accept" does not decode.
enum class AccessControlMode { acceptSelected, rejectSelected };

template <> struct EnumTraits<AccessControlMode>
{
    static constexpr std::string_view typeName = "AccessControlMode";
    static constexpr std::array<EnumEntry<AccessControlMode>, 2> entries{{
        {AccessControlMode::acceptSelected, "acceptSelected", "acceptSelected"},
        {AccessControlMode::rejectSelected, "rejectSelected", "rejectSelected"},
    }};
};

// Shares none and name with ProxiesSortType, but name is 1 here and 2 there, so converting between
// the two through their numbers would give the wrong value.
enum class AccessSortType { none, name, time };

template <> struct EnumTraits<AccessSortType>
{
    static constexpr std::string_view typeName = "AccessSortType";
    static constexpr std::array<EnumEntry<AccessSortType>, 3> entries{{
        {AccessSortType::none, "none", "none"},
        {AccessSortType::name, "name", "name"},
        {AccessSortType::time, "time", "time"},
    }};
};

// decodeEnum throws for a text outside this table, so a new kind of message has to be added here
// before it can be decoded.
enum class AppMessageType { log, delay, request, loaded };

template <> struct EnumTraits<AppMessageType>
{
    static constexpr std::string_view typeName = "AppMessageType";
    static constexpr std::array<EnumEntry<AppMessageType>, 4> entries{{
        {AppMessageType::log, "log", "log"},
        {AppMessageType::delay, "delay", "delay"},
        {AppMessageType::request, "request", "request"},
        {AppMessageType::loaded, "loaded", "loaded"},
    }};
};

// Tells a reader of InvokeMessage how to take its data member, which is a plain JsonValue and does
// not name the record it holds.
enum class InvokeMessageType { protect, process };

template <> struct EnumTraits<InvokeMessageType>
{
    static constexpr std::string_view typeName = "InvokeMessageType";
    static constexpr std::array<EnumEntry<InvokeMessageType>, 2> entries{{
        {InvokeMessageType::protect, "protect", "protect"},
        {InvokeMessageType::process, "process", "process"},
    }};
};

// always is 0 and off is 1, the reverse of what a cast to bool would suggest. A JSON true or false
// is no string, so decodeEnum rejects it; the texts "always" and "off" are required.
enum class FindProcessMode { always, off };

template <> struct EnumTraits<FindProcessMode>
{
    static constexpr std::string_view typeName = "FindProcessMode";
    static constexpr std::array<EnumEntry<FindProcessMode>, 2> entries{{
        {FindProcessMode::always, "always", "always"},
        {FindProcessMode::off, "off", "off"},
    }};
};

// The scoped enum keeps short names such as tab and list inside ProxiesType, where they cannot
// clash with other names in the namespace.
enum class ProxiesType { tab, list };

template <> struct EnumTraits<ProxiesType>
{
    static constexpr std::string_view typeName = "ProxiesType";
    static constexpr std::array<EnumEntry<ProxiesType>, 2> entries{{
        {ProxiesType::tab, "tab", "tab"},
        {ProxiesType::list, "list", "list"},
    }};
};

// loose is declared first, so ProxiesLayout{} is loose and not standard.
enum class ProxiesLayout { loose, standard, tight };

template <> struct EnumTraits<ProxiesLayout>
{
    static constexpr std::string_view typeName = "ProxiesLayout";
    static constexpr std::array<EnumEntry<ProxiesLayout>, 3> entries{{
        {ProxiesLayout::loose, "loose", "loose"},
        {ProxiesLayout::standard, "standard", "standard"},
        {ProxiesLayout::tight, "tight", "tight"},
    }};
};

// The min macro of the Windows headers takes arguments and expands only before an opening
// parenthesis, so ProxyCardType::min survives as long as none follows it directly.
enum class ProxyCardType { expand, shrink, min };

template <> struct EnumTraits<ProxyCardType>
{
    static constexpr std::string_view typeName = "ProxyCardType";
    static constexpr std::array<EnumEntry<ProxyCardType>, 3> entries{{
        {ProxyCardType::expand, "expand", "expand"},
        {ProxyCardType::shrink, "shrink", "shrink"},
        {ProxyCardType::min, "min", "min"},
    }};
};

// The JSON texts of fakeIp and redirHost contain a hyphen, which a C++ identifier cannot, so the
// names and wire texts differ here.
enum class DnsMode { normal, fakeIp, redirHost, hosts };

template <> struct EnumTraits<DnsMode>
{
    static constexpr std::string_view typeName = "DnsMode";
    // The one table in which the two columns are not interchangeable. For fakeIp, enumName gives
    // "fakeIp" and enumWire gives "fake-ip"; enumFromWire finds nothing for "fakeIp", and
    // enumFromName finds nothing for "fake-ip".
    static constexpr std::array<EnumEntry<DnsMode>, 4> entries{{
        {DnsMode::normal, "normal", "normal"},
        {DnsMode::fakeIp, "fakeIp", "fake-ip"},
        {DnsMode::redirHost, "redirHost", "redir-host"},
        {DnsMode::hosts, "hosts", "hosts"},
    }};
};

// Declared in alphabetical order, so sorting by enumPosition, from alt at 0 to shift at 5, gives
// the same order as sorting by text.
enum class KeyboardModifier { alt, capsLock, control, fn, meta, shift };

template <> struct EnumTraits<KeyboardModifier>
{
    static constexpr std::string_view typeName = "KeyboardModifier";
    static constexpr std::array<EnumEntry<KeyboardModifier>, 6> entries{{
        {KeyboardModifier::alt, "alt", "alt"},
        {KeyboardModifier::capsLock, "capsLock", "capsLock"},
        {KeyboardModifier::control, "control", "control"},
        {KeyboardModifier::fn, "fn", "fn"},
        {KeyboardModifier::meta, "meta", "meta"},
        {KeyboardModifier::shift, "shift", "shift"},
    }};
};

// start is both the first value and the initial value of HotKeyAction::action, so a
// default-constructed binding already names a real action.
enum class HotAction { start, view, mode, proxy, tun };

template <> struct EnumTraits<HotAction>
{
    static constexpr std::string_view typeName = "HotAction";
    static constexpr std::array<EnumEntry<HotAction>, 5> entries{{
        {HotAction::start, "start", "start"},
        {HotAction::view, "view", "view"},
        {HotAction::mode, "mode", "mode"},
        {HotAction::proxy, "proxy", "proxy"},
        {HotAction::tun, "tun", "tun"},
    }};
};

// none is 1 here, unlike in the sort enums where it is 0: ProxiesIconStyle{} is standard.
enum class ProxiesIconStyle { standard, none, icon };

template <> struct EnumTraits<ProxiesIconStyle>
{
    static constexpr std::string_view typeName = "ProxiesIconStyle";
    static constexpr std::array<EnumEntry<ProxiesIconStyle>, 3> entries{{
        {ProxiesIconStyle::standard, "standard", "standard"},
        {ProxiesIconStyle::none, "none", "none"},
        {ProxiesIconStyle::icon, "icon", "icon"},
    }};
};

enum class FontFamily { system, miSans, twEmoji, icon };

template <> struct EnumTraits<FontFamily>
{
    static constexpr std::string_view typeName = "FontFamily";
    // The helpers read these texts as Latin-1, one byte per character, so a name added here should
    // stay within ASCII to come out unchanged.
    static constexpr std::array<EnumEntry<FontFamily>, 4> entries{{
        {FontFamily::system, "system", "system"},
        {FontFamily::miSans, "miSans", "miSans"},
        {FontFamily::twEmoji, "twEmoji", "twEmoji"},
        {FontFamily::icon, "icon", "icon"},
    }};
};

// Neither value serves as a default on decoding: a missing or null JSON value makes decodeEnum
// throw, and decodeOptionalEnum leaves the choice to its caller.
enum class RouteMode { bypassPrivate, config };

template <> struct EnumTraits<RouteMode>
{
    static constexpr std::string_view typeName = "RouteMode";
    static constexpr std::array<EnumEntry<RouteMode>, 2> entries{{
        {RouteMode::bypassPrivate, "bypassPrivate", "bypassPrivate"},
        {RouteMode::config, "config", "config"},
    }};
};

// The enumerators have no explicit numbers, so inserting one shifts all that follow. The wire text
// is unaffected by this, which makes it the form to store or send.
enum class ActionMethod {
    message,
    initClash,
    getIsInit,
    forceGc,
    shutdown,
    validateConfig,
    updateConfig,
    getProxies,
    changeProxy,
    getTraffic,
    getTotalTraffic,
    resetTraffic,
    asyncTestDelay,
    getConnections,
    closeConnections,
    closeConnection,
    getExternalProviders,
    getExternalProvider,
    updateGeoData,
    updateExternalProvider,
    sideLoadExternalProvider,
    startLog,
    stopLog,
    startListener,
    stopListener,
    getCountryCode,
    getMemory,
    setFdMap,
    setProcessMap,
    setState,
    startTun,
    stopTun,
    getRunTime,
    updateDns,
    getAndroidVpnOptions,
    getCurrentProfileName
};

template <> struct EnumTraits<ActionMethod>
{
    static constexpr std::string_view typeName = "ActionMethod";
    // The size must grow with each added method. Lookup compares whole texts, so closeConnection
    // and closeConnections, or getExternalProvider and getExternalProviders, cannot be taken for
    // each other, whichever comes first. The last row is reached after 36 comparisons.
    static constexpr std::array<EnumEntry<ActionMethod>, 36> entries{{
        {ActionMethod::message, "message", "message"},
        {ActionMethod::initClash, "initClash", "initClash"},
        {ActionMethod::getIsInit, "getIsInit", "getIsInit"},
        {ActionMethod::forceGc, "forceGc", "forceGc"},
        {ActionMethod::shutdown, "shutdown", "shutdown"},
        {ActionMethod::validateConfig, "validateConfig", "validateConfig"},
        {ActionMethod::updateConfig, "updateConfig", "updateConfig"},
        {ActionMethod::getProxies, "getProxies", "getProxies"},
        {ActionMethod::changeProxy, "changeProxy", "changeProxy"},
        {ActionMethod::getTraffic, "getTraffic", "getTraffic"},
        {ActionMethod::getTotalTraffic, "getTotalTraffic", "getTotalTraffic"},
        {ActionMethod::resetTraffic, "resetTraffic", "resetTraffic"},
        {ActionMethod::asyncTestDelay, "asyncTestDelay", "asyncTestDelay"},
        {ActionMethod::getConnections, "getConnections", "getConnections"},
        {ActionMethod::closeConnections, "closeConnections", "closeConnections"},
        {ActionMethod::closeConnection, "closeConnection", "closeConnection"},
        {ActionMethod::getExternalProviders, "getExternalProviders", "getExternalProviders"},
        {ActionMethod::getExternalProvider, "getExternalProvider", "getExternalProvider"},
        {ActionMethod::updateGeoData, "updateGeoData", "updateGeoData"},
        {ActionMethod::updateExternalProvider, "updateExternalProvider", "updateExternalProvider"},
        {ActionMethod::sideLoadExternalProvider, "sideLoadExternalProvider",
         "sideLoadExternalProvider"},
        {ActionMethod::startLog, "startLog", "startLog"},
        {ActionMethod::stopLog, "stopLog", "stopLog"},
        {ActionMethod::startListener, "startListener", "startListener"},
        {ActionMethod::stopListener, "stopListener", "stopListener"},
        {ActionMethod::getCountryCode, "getCountryCode", "getCountryCode"},
        {ActionMethod::getMemory, "getMemory", "getMemory"},
        {ActionMethod::setFdMap, "setFdMap", "setFdMap"},
        {ActionMethod::setProcessMap, "setProcessMap", "setProcessMap"},
        {ActionMethod::setState, "setState", "setState"},
        {ActionMethod::startTun, "startTun", "startTun"},
        {ActionMethod::stopTun, "stopTun", "stopTun"},
        {ActionMethod::getRunTime, "getRunTime", "getRunTime"},
        {ActionMethod::updateDns, "updateDns", "updateDns"},
        {ActionMethod::getAndroidVpnOptions, "getAndroidVpnOptions", "getAndroidVpnOptions"},
        {ActionMethod::getCurrentProfileName, "getCurrentProfileName", "getCurrentProfileName"},
    }};
};

// success is 1 and none is 0, so the numbers do not follow the custom that zero means success;
// compare with the enumerator.
enum class AuthorizeCode { none, success, error };

template <> struct EnumTraits<AuthorizeCode>
{
    static constexpr std::string_view typeName = "AuthorizeCode";
    static constexpr std::array<EnumEntry<AuthorizeCode>, 3> entries{{
        {AuthorizeCode::none, "none", "none"},
        {AuthorizeCode::success, "success", "success"},
        {AuthorizeCode::error, "error", "error"},
    }};
};

// The order lets a comparison cover a range: status >= presence holds for presence and running,
// but not for none.
enum class WindowsHelperServiceStatus { none, presence, running };

template <> struct EnumTraits<WindowsHelperServiceStatus>
{
    static constexpr std::string_view typeName = "WindowsHelperServiceStatus";
    static constexpr std::array<EnumEntry<WindowsHelperServiceStatus>, 3> entries{{
        {WindowsHelperServiceStatus::none, "none", "none"},
        {WindowsHelperServiceStatus::presence, "presence", "presence"},
        {WindowsHelperServiceStatus::running, "running", "running"},
    }};
};

// std::hash covers enum types, so a tag can key an unordered container without a hash function of
// its own.
enum class DebounceTag { addCheckIpNum, autoLaunch, savePreferences };

template <> struct EnumTraits<DebounceTag>
{
    static constexpr std::string_view typeName = "DebounceTag";
    static constexpr std::array<EnumEntry<DebounceTag>, 3> entries{{
        {DebounceTag::addCheckIpNum, "addCheckIpNum", "addCheckIpNum"},
        {DebounceTag::autoLaunch, "autoLaunch", "autoLaunch"},
        {DebounceTag::savePreferences, "savePreferences", "savePreferences"},
    }};
};

// A scoped enum does not convert to bool, so a test has to name success; pending and timeout are
// separate ways of not having it.
enum class QrcodeLoginStatus { pending, success, timeout };

template <> struct EnumTraits<QrcodeLoginStatus>
{
    static constexpr std::string_view typeName = "QrcodeLoginStatus";
    static constexpr std::array<EnumEntry<QrcodeLoginStatus>, 3> entries{{
        {QrcodeLoginStatus::pending, "pending", "pending"},
        {QrcodeLoginStatus::success, "success", "success"},
        {QrcodeLoginStatus::timeout, "timeout", "timeout"},
    }};
};

// The underscore belongs to the wire text: "windows_pc" decodes, "windows-pc" does not.
enum class TalvDeviceType { phone, tablet, tv, windows_pc, macos_pc };

template <> struct EnumTraits<TalvDeviceType>
{
    static constexpr std::string_view typeName = "TalvDeviceType";
    static constexpr std::array<EnumEntry<TalvDeviceType>, 5> entries{{
        {TalvDeviceType::phone, "phone", "phone"},
        {TalvDeviceType::tablet, "tablet", "tablet"},
        {TalvDeviceType::tv, "tv", "tv"},
        {TalvDeviceType::windows_pc, "windows_pc", "windows_pc"},
        {TalvDeviceType::macos_pc, "macos_pc", "macos_pc"},
    }};
};

// A variable holds one of these at a time, so a button that is both focused and selected cannot be
// expressed by a single value.
enum class TvButtonStatus { normal, focus, selected, active };

template <> struct EnumTraits<TvButtonStatus>
{
    static constexpr std::string_view typeName = "TvButtonStatus";
    static constexpr std::array<EnumEntry<TvButtonStatus>, 4> entries{{
        {TvButtonStatus::normal, "normal", "normal"},
        {TvButtonStatus::focus, "focus", "focus"},
        {TvButtonStatus::selected, "selected", "selected"},
        {TvButtonStatus::active, "active", "active"},
    }};
};

// connecting and connected begin alike, but the whole text must match, so a shortened "connect"
// decodes to neither.
enum class SDConnectStatus { wait, connecting, connected };

template <> struct EnumTraits<SDConnectStatus>
{
    static constexpr std::string_view typeName = "SDConnectStatus";
    static constexpr std::array<EnumEntry<SDConnectStatus>, 3> entries{{
        {SDConnectStatus::wait, "wait", "wait"},
        {SDConnectStatus::connecting, "connecting", "connecting"},
        {SDConnectStatus::connected, "connected", "connected"},
    }};
};

// normal is row 0, so a number outside the enum is written as "normal" by enumWire, while
// enumPosition still tells it apart with -1.
enum class VerifyCodeStatus { normal, sending, again };

template <> struct EnumTraits<VerifyCodeStatus>
{
    static constexpr std::string_view typeName = "VerifyCodeStatus";
    static constexpr std::array<EnumEntry<VerifyCodeStatus>, 3> entries{{
        {VerifyCodeStatus::normal, "normal", "normal"},
        {VerifyCodeStatus::sending, "sending", "sending"},
        {VerifyCodeStatus::again, "again", "again"},
    }};
};

// The suffix is part of the wire text, so "pc" alone does not decode to pcStyle.
enum class VerifyUIStyle { pcStyle, mobileStyle };

template <> struct EnumTraits<VerifyUIStyle>
{
    static constexpr std::string_view typeName = "VerifyUIStyle";
    static constexpr std::array<EnumEntry<VerifyUIStyle>, 2> entries{{
        {VerifyUIStyle::pcStyle, "pcStyle", "pcStyle"},
        {VerifyUIStyle::mobileStyle, "mobileStyle", "mobileStyle"},
    }};
};

// timeout comes last and compares greater than high, so a test such as value <= Latency::high
// leaves timeouts out.
enum class Latency { low, middle, high, timeout };

template <> struct EnumTraits<Latency>
{
    static constexpr std::string_view typeName = "Latency";
    static constexpr std::array<EnumEntry<Latency>, 4> entries{{
        {Latency::low, "low", "low"},
        {Latency::middle, "middle", "middle"},
        {Latency::high, "high", "high"},
        {Latency::timeout, "timeout", "timeout"},
    }};
};

// A type of its own beside AppMessageType and InvokeMessageType. The enum cannot be deduced from a
// JSON argument, so callers have to write decodeEnum<MessageType>.
enum class MessageType { userInfo, vpnPackageInfo };

template <> struct EnumTraits<MessageType>
{
    static constexpr std::string_view typeName = "MessageType";
    static constexpr std::array<EnumEntry<MessageType>, 2> entries{{
        {MessageType::userInfo, "userInfo", "userInfo"},
        {MessageType::vpnPackageInfo, "vpnPackageInfo", "vpnPackageInfo"},
    }};
};

} // namespace talv
