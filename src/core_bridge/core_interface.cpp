#include "core_bridge/core_interface.h"
#include "core_bridge/log_category.h"

#include "base/app_path.h"
#include "core_bridge/core_replies.h"
#include "core_bridge/core_service.h"
#include "core_bridge/core_services.h"
#include "records/record.h"
#include "records/record_error.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace talv {

namespace {

QString serviceText(const CoreService &service)
{
    return QStringLiteral("CoreService(port: %1, core: %2)")
        .arg(service.port())
        .arg(service.corePath());
}

QString describe(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Runs `work` on a worker thread and hands its result to `done` on `receiver`'s thread; dropped
// when the receiver is gone by then.
template <class T> void readOnWorker(QObject *receiver, std::function<T()> work, Done<T> done)
{
    auto *watcher = new QFutureWatcher<Result<T>>(receiver);
    QObject::connect(watcher, &QFutureWatcher<Result<T>>::finished, receiver,
                     [watcher, done = std::move(done)] {
                         watcher->deleteLater();
                         done(watcher->future().result());
                     });
    watcher->setFuture(QtConcurrent::run([work = std::move(work)]() -> Result<T> {
        try {
            return Result<T>(work());
        } catch (const std::exception &error) {
            return Result<T>::failure(describe(error));
        }
    }));
}

} // namespace

CoreInterface::CoreInterface(CoreService &service, QObject *parent)
    : QObject(parent), m_service(&service)
{
    qCDebug(coreBridgeLog).noquote()
        << QStringLiteral("clashInterface 初始化：：：：：：：：：") + serviceText(*m_service);
}

CoreInterface::CoreInterface(std::unique_ptr<CoreService> service, QObject *parent)
    : CoreInterface(*service, parent)
{
    m_owned = std::move(service);
}

CoreInterface::~CoreInterface() = default;

CoreInterface &CoreInterface::instance()
{
    return CoreServices::current().core();
}

void CoreInterface::initCore(const QObject *context, Done<bool> done)
{
    done = tiedTo(context, std::move(done));
    try {
        if (m_geoFilesStep)
            m_geoFilesStep();
        const QString home = m_homeFolder ? m_homeFolder() : AppPath::homeFolder();
        m_service->initClash(home).then(this, done);
    } catch (const std::exception &error) {
        qCWarning(coreBridgeLog).noquote()
            << QStringLiteral("core initialisation not sent: %1").arg(describe(error));
        done(false);
    }
}

void CoreInterface::getIsInit(const QObject *context, Done<bool> done)
{
    m_service->getIsInit().then(this, tiedTo(context, std::move(done)));
}

void CoreInterface::forceGc()
{
    m_service->forceGc();
}

void CoreInterface::validateConfig(const QByteArray &profile, const QObject *context,
                                   Done<QString> done)
{
    done = tiedTo(context, std::move(done));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(profile);
    if (decoder.hasError()) {
        done(Result<QString>::failure(QStringLiteral("the profile is not valid UTF-8")));
        return;
    }
    m_service->validateConfig(text).then(this, [done](const QString &reply) { done(reply); });
}

void CoreInterface::updateConfig(const UpdateConfigParams &params, const QObject *context,
                                 Done<QString> done)
{
    m_service->updateConfig(QString::fromUtf8(params.toJson().toJsonText()))
        .then(this, tiedTo(context, std::move(done)));
}

void CoreInterface::getProxies(const QObject *context, Done<QList<Group>> done)
{
    done = tiedTo(context, std::move(done));
    m_service->getProxies().then(this, [this, done](const QString &reply) {
        readOnWorker<QList<Group>>(
            this, [reply] { return readProxies(reply); }, done);
    });
}

void CoreInterface::changeProxy(const ChangeProxyParams &params, const QObject *context,
                                Done<QString> done)
{
    m_service->changeProxy(QString::fromUtf8(params.toJson().toJsonText()))
        .then(this, tiedTo(context, std::move(done)));
}

void CoreInterface::getTraffic(const QObject *context, Done<Traffic> done)
{
    getTrafficOf(false, context, std::move(done));
}

void CoreInterface::getTotalTraffic(const QObject *context, Done<Traffic> done)
{
    getTrafficOf(true, context, std::move(done));
}

void CoreInterface::getTrafficOf(bool total, const QObject *context, Done<Traffic> done)
{
    done = tiedTo(context, std::move(done));
    const CoreCall<QString> call = total ? m_service->getTotalTraffic() : m_service->getTraffic();
    call.then(this, [done](const QString &reply) {
        try {
            done(readTraffic(reply));
        } catch (const std::exception &error) {
            done(Result<Traffic>::failure(describe(error)));
        }
    });
}

void CoreInterface::resetTraffic()
{
    m_service->resetTraffic();
}

void CoreInterface::getDelay(const QString &proxyName, const QString &testUrl,
                             const QObject *context, Done<Delay> done)
{
    done = tiedTo(context, std::move(done));
    m_service->asyncTestDelay(proxyName, testUrl).then(this, [done](const QString &reply) {
        try {
            done(readDelay(reply));
        } catch (const std::exception &error) {
            done(Result<Delay>::failure(describe(error)));
        }
    });
}

void CoreInterface::closeConnections()
{
    m_service->closeConnections();
}

void CoreInterface::getExternalProviders(const QObject *context, Done<QList<ExternalProvider>> done)
{
    done = tiedTo(context, std::move(done));
    m_service->getExternalProviders().then(this, [this, done](const QString &reply) {
        if (reply.isEmpty()) {
            done(QList<ExternalProvider>());
            return;
        }
        readOnWorker<QList<ExternalProvider>>(
            this, [reply] { return readExternalProviders(reply); }, done);
    });
}

void CoreInterface::startLog()
{
    m_service->startLog();
}

void CoreInterface::stopLog()
{
    m_service->stopLog();
}

void CoreInterface::startListener(const QObject *context, Done<bool> done)
{
    m_service->startListener().then(this, tiedTo(context, std::move(done)));
}

void CoreInterface::stopListener(const QObject *context, Done<> done)
{
    m_service->stopListener().then(
        this, [done = tiedTo(context, std::move(done))](bool) { done(succeeded()); });
}

void CoreInterface::shutdown(const QObject *context, Done<> done)
{
    m_service->stopCore(context, std::move(done));
}

bool CoreInterface::destroy()
{
    return m_service->destroy();
}

// --- readings ---

QList<Group> CoreInterface::readProxies(const QString &text)
{
    return CoreReplies::readProxies(text);
}

QList<ExternalProvider> CoreInterface::readExternalProviders(const QString &text)
{
    return CoreReplies::readExternalProviders(text);
}

Traffic CoreInterface::readTraffic(const QString &text)
{
    return CoreReplies::readTraffic(text);
}

Delay CoreInterface::readDelay(const QString &text)
{
    return CoreReplies::readDelay(text);
}

} // namespace talv
