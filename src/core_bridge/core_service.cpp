#include "core_bridge/core_service.h"

#include "base/timings.h"
#include "records/delay.h"
#include "records/record.h"

#include <QCoreApplication>
#include <QDir>

namespace talv {

CoreService::CoreService(Options options, QObject *parent) : QObject(parent)
{
    const QString corePath = options.corePath.isEmpty() ? defaultCorePath() : options.corePath;
    CoreChannelOptions channel;
    channel.corePath = corePath;
    channel.checkPeer = options.checkPeer;
    channel.trustedPid = options.trustedPid;
    channel.maxLineBytes = options.maxLineBytes;
    channel.childPid = [this] { return m_process ? m_process->childPid() : 0; };
    m_channel = std::make_unique<CoreChannel>(std::move(channel));
    m_process = std::make_unique<CoreProcess>(corePath, std::move(options.host), *m_channel);

    connect(m_channel.get(), &CoreChannel::connected, this, &CoreService::connected);
    connect(m_channel.get(), &CoreChannel::ready, this, &CoreService::ready);
    connect(m_channel.get(), &CoreChannel::connectionRejected, this,
            &CoreService::connectionRejected);
    connect(m_process.get(), &CoreProcess::coreStarted, this, &CoreService::coreStarted);
    connect(m_process.get(), &CoreProcess::coreExited, this, &CoreService::coreExited);

    // Without a server the core cannot be started; every request ends by its time-out.
    if (options.startCoreOnConstruction && m_channel->isListening())
        startCore();
}

// The process goes first: it kills a child core that still runs.
CoreService::~CoreService()
{
    m_process.reset();
    m_channel.reset();
}

QString CoreService::defaultCorePath()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("TALVEROCore.exe");
#else
    const QString name = QStringLiteral("TALVEROCore");
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

QString CoreService::makeRequestId(ActionMethod method)
{
    return CoreChannel::makeRequestId(method);
}

quint16 CoreService::port() const
{
    return m_channel->port();
}

qint64 CoreService::childPid() const
{
    return m_process->childPid();
}

void CoreService::send(const QString &text)
{
    m_channel->send(text);
}

void CoreService::dispatchResult(const ActionResult &result)
{
    m_channel->dispatchResult(result);
}

void CoreService::resetConnection()
{
    m_channel->resetConnection();
}

void CoreService::whenReady(const QObject *context, Done<bool> done)
{
    m_channel->whenReady(context, std::move(done));
}

void CoreService::startCore(const QObject *context, Done<> done)
{
    m_process->startCore(context, std::move(done));
}

void CoreService::stopCore(const QObject *context, Done<> done)
{
    m_process->stopCore(context, std::move(done));
}

bool CoreService::destroy()
{
    m_channel->close();
    return true;
}

// --- operations ---

CoreCall<bool> CoreService::initClash(const QString &homeDir)
{
    return invoke<bool>(ActionMethod::initClash, JsonValue(homeDir));
}

CoreCall<bool> CoreService::getIsInit()
{
    return invoke<bool>(ActionMethod::getIsInit);
}

CoreCall<bool> CoreService::forceGc()
{
    return invoke<bool>(ActionMethod::forceGc);
}

CoreCall<QString> CoreService::validateConfig(const QString &profileText)
{
    return invoke<QString>(ActionMethod::validateConfig, JsonValue(profileText));
}

CoreCall<QString> CoreService::updateConfig(const QString &paramsJson)
{
    return invoke<QString>(ActionMethod::updateConfig, JsonValue(paramsJson));
}

CoreCall<QString> CoreService::getProxies()
{
    return invoke<QString>(ActionMethod::getProxies);
}

CoreCall<QString> CoreService::changeProxy(const QString &paramsJson)
{
    return invoke<QString>(ActionMethod::changeProxy, JsonValue(paramsJson));
}

CoreCall<QString> CoreService::getTraffic()
{
    return invoke<QString>(ActionMethod::getTraffic);
}

CoreCall<QString> CoreService::getTotalTraffic()
{
    return invoke<QString>(ActionMethod::getTotalTraffic);
}

void CoreService::resetTraffic()
{
    invoke<JsonValue>(ActionMethod::resetTraffic);
}

CoreCall<QString> CoreService::asyncTestDelay(const QString &proxyName, const QString &testUrl)
{
    const JsonValue params = JsonObjectBuilder()
                                 .add("proxy-name", JsonValue(proxyName))
                                 .add("timeout", JsonValue(5000))
                                 .add("test-url", JsonValue(testUrl))
                                 .build();
    InvokeOptions<QString> options;
    options.timeout = timings().coreDelayTestTimeout;
    options.onTimeout = [proxyName, testUrl] {
        return QString::fromUtf8(Delay{proxyName, testUrl, -1}.toJson().toJsonText());
    };
    return invoke<QString>(ActionMethod::asyncTestDelay,
                           JsonValue(QString::fromUtf8(params.toJsonText())), std::move(options));
}

CoreCall<bool> CoreService::closeConnections()
{
    return invoke<bool>(ActionMethod::closeConnections);
}

CoreCall<QString> CoreService::getExternalProviders()
{
    return invoke<QString>(ActionMethod::getExternalProviders);
}

void CoreService::startLog()
{
    invoke<JsonValue>(ActionMethod::startLog);
}

void CoreService::stopLog()
{
    invoke<bool>(ActionMethod::stopLog);
}

CoreCall<bool> CoreService::startListener()
{
    return invoke<bool>(ActionMethod::startListener);
}

CoreCall<bool> CoreService::stopListener()
{
    return invoke<bool>(ActionMethod::stopListener);
}

CoreCall<bool> CoreService::shutdown()
{
    return invoke<bool>(ActionMethod::shutdown);
}

} // namespace talv
