#include "core_bridge/core_library_bindings.h"

#include "core_bridge/core_library_error.h"

#include <QByteArray>
#include <QLibrary>
#include <QStringDecoder>

#include <cstdint>

namespace talv {

namespace {

constexpr std::array<const char *, CoreLibraryBindings::functionCount> functionNames{
    "initNativeApiBridge",
    "attachInvokePort",
    "attachMessagePort",
    "quickStart",
    "invokeAction",
    "setProcessMap",
    "setFdMap",
    "updateDns",
    "startTUN",
    "getCurrentProfileName",
    "getTraffic",
    "startListener",
    "getAndroidVpnOptions",
    "freeCString",
};

using VoidFn = void (*)();
using PointerFn = void (*)(const void *);
using PortFn = void (*)(int64_t);
using TextFn = void (*)(const char *);
using QuickStartFn = void (*)(const char *, const char *, const char *, int64_t);
using TextPortFn = void (*)(const char *, int64_t);
using IntTextFn = char *(*)(int);
using GetTextFn = char *(*)();
using FreeFn = void (*)(char *);

} // namespace

const char *CoreLibraryBindings::nameOf(Function function)
{
    return functionNames[size_t(function)];
}

CoreLibraryBindings::CoreLibraryBindings(QLibrary &library) : m_library(library) {}

template <class Fn> Fn CoreLibraryBindings::lookup(Function function)
{
    QFunctionPointer &slot = m_functions[size_t(function)];
    if (slot == nullptr) {
        slot = m_library.resolve(nameOf(function));
        if (slot == nullptr)
            throw CoreLibraryError(QStringLiteral("the core library has no function \"%1\"")
                                       .arg(QLatin1String(nameOf(function))));
    }
    return reinterpret_cast<Fn>(slot);
}

QString CoreLibraryBindings::take(Function function, char *text)
{
    if (text == nullptr)
        throw CoreLibraryError(
            QStringLiteral("%1 returned no text").arg(QLatin1String(nameOf(function))));
    const QByteArray bytes(text); // a copy: the library's text is released before it is read
    freeCString(text);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        throw CoreLibraryError(QStringLiteral("%1 returned a text that is not UTF-8")
                                   .arg(QLatin1String(nameOf(function))));
    return decoded;
}

void CoreLibraryBindings::initNativeApiBridge(const TalvNativeMessageApi *api)
{
    lookup<PointerFn>(Function::initNativeApiBridge)(api);
}

void CoreLibraryBindings::attachInvokePort(qint64 port)
{
    lookup<PortFn>(Function::attachInvokePort)(port);
}

void CoreLibraryBindings::attachMessagePort(qint64 port)
{
    lookup<PortFn>(Function::attachMessagePort)(port);
}

void CoreLibraryBindings::quickStart(const QString &homeDir, const QString &paramsJson,
                                     const QString &stateJson, qint64 port)
{
    const auto fn = lookup<QuickStartFn>(Function::quickStart);
    const QByteArray home = homeDir.toUtf8();
    const QByteArray params = paramsJson.toUtf8();
    const QByteArray state = stateJson.toUtf8();
    fn(home.constData(), params.constData(), state.constData(), port);
}

void CoreLibraryBindings::invokeAction(const QString &actionJson, qint64 port)
{
    const auto fn = lookup<TextPortFn>(Function::invokeAction);
    const QByteArray action = actionJson.toUtf8();
    fn(action.constData(), port);
}

void CoreLibraryBindings::setProcessMap(const QString &itemJson)
{
    const auto fn = lookup<TextFn>(Function::setProcessMap);
    const QByteArray item = itemJson.toUtf8();
    fn(item.constData());
}

void CoreLibraryBindings::setFdMap(const QString &fdId)
{
    const auto fn = lookup<TextFn>(Function::setFdMap);
    const QByteArray id = fdId.toUtf8();
    fn(id.constData());
}

void CoreLibraryBindings::updateDns(const QString &dns)
{
    const auto fn = lookup<TextFn>(Function::updateDns);
    const QByteArray text = dns.toUtf8();
    fn(text.constData());
}

QString CoreLibraryBindings::startTUN(int fd)
{
    // freeCString is looked up before the call, so a text is never returned without a way to
    // release it.
    lookup<FreeFn>(Function::freeCString);
    return take(Function::startTUN, lookup<IntTextFn>(Function::startTUN)(fd));
}

QString CoreLibraryBindings::getCurrentProfileName()
{
    lookup<FreeFn>(Function::freeCString);
    return take(Function::getCurrentProfileName,
                lookup<GetTextFn>(Function::getCurrentProfileName)());
}

QString CoreLibraryBindings::getTraffic()
{
    lookup<FreeFn>(Function::freeCString);
    return take(Function::getTraffic, lookup<GetTextFn>(Function::getTraffic)());
}

void CoreLibraryBindings::startListener()
{
    lookup<VoidFn>(Function::startListener)();
}

QString CoreLibraryBindings::getAndroidVpnOptions()
{
    lookup<FreeFn>(Function::freeCString);
    return take(Function::getAndroidVpnOptions,
                lookup<GetTextFn>(Function::getAndroidVpnOptions)());
}

void CoreLibraryBindings::freeCString(char *text)
{
    lookup<FreeFn>(Function::freeCString)(text);
}

} // namespace talv
