#include "app/service_worker.h"
#include "app/log_category.h"

#include "base/app_path.h"
#include "base/package_info.h"
#include "base/preferences_store.h"
#include "control/global_state.h"
#include "core_bridge/core_interface.h"
#include "core_bridge/core_library_client.h"
#include "core_bridge/core_library_error.h"
#include "core_bridge/core_service.h"
#include "core_bridge/core_services.h"
#include "core_bridge/geo_files.h"
#include "core_bridge/port_registry.h"
#include "core_bridge/receive_port.h"
#include "core_bridge/vpn_plugin.h"
#include "l10n/app_locale.h"
#include "records/android_vpn_options.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/core_state.h"
#include "records/fd.h"
#include "records/invoke_message.h"
#include "records/process_data.h"
#include "records/process_map_item.h"
#include "records/record_error.h"
#include "records/update_config_params.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QLocale>

#include <exception>
#include <stdexcept>

namespace talv {

namespace {

thread_local ServiceWorker *currentWorker = nullptr;

// The widest span of dates the service reads, in ms either side of the epoch.
constexpr qint64 maxDateMs = 8'640'000'000'000'000;

void logFailure(const char *what, const std::exception &error)
{
    qCWarning(appLog).noquote() << "[Service]" << what << "failed:" << error.what();
}

QJsonObject objectOf(const QString &text, const char *what)
{
    const std::optional<JsonValue> json = JsonValue::parse(text.toUtf8());
    if (!json || !json->isObject())
        throw std::runtime_error(std::string(what) + " is not a JSON object");
    return json->toQt().toObject();
}

} // namespace

ServiceWorker::ServiceWorker(ServiceWorkerOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    if (!m_options.exit)
        m_options.exit = [](int code) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [code] { QCoreApplication::exit(code); },
                Qt::QueuedConnection);
        };
    currentWorker = this;
}

ServiceWorker::~ServiceWorker()
{
    // Ports and the channel end go first, while the library client they point into still lives.
    delete m_vpnPlugin;
    qDeleteAll(findChildren<ReceivePort *>(Qt::FindDirectChildrenOnly));
    if (currentWorker == this)
        currentWorker = nullptr;
}

ServiceWorker *ServiceWorker::current()
{
    return currentWorker;
}

GlobalState &ServiceWorker::globalState()
{
    if (!m_state)
        m_state = std::make_unique<GlobalState>(core(), CoreServices::current().system());
    return *m_state;
}

CoreLibraryClient &ServiceWorker::coreLibrary()
{
    if (!m_library)
        m_library = std::make_unique<CoreLibraryClient>(m_options.library);
    return *m_library;
}

VpnPlugin *ServiceWorker::vpnPlugin()
{
    if (!m_vpnPlugin && globalState().isService())
        m_vpnPlugin = new VpnPlugin([this]() -> CoreInterface & { return core(); }, this);
    return m_vpnPlugin;
}

CoreInterface &ServiceWorker::core()
{
    if (!m_core) {
        CoreServiceOptions options;
        options.startCoreOnConstruction = false;
        m_core = std::make_unique<CoreInterface>(std::make_unique<CoreService>(std::move(options)));
    }
    return *m_core;
}

void ServiceWorker::service(const QStringList &arguments)
{
    qCDebug(appLog).noquote() << "vm:entry-point-----------------------entry!!!";
    globalState().setIsService(true);
    const bool quick = arguments.contains(QLatin1String("quick"));
    CoreLibraryBindings &library = coreLibrary().bindings();

    // The worker reads the stored configuration itself: it shares no memory with the main
    // application.
    const PreferencesStore preferences(AppPath::preferencesFile());
    std::unique_ptr<Config> config = preferences.loadConfig(this);
    if (!config)
        config = std::make_unique<Config>(this);

    // The worker's locale. It shows no messages, and the message tables belong to the main
    // application's thread, so they are left as they are.
    std::optional<AppLocale> locale = localeFromString(config->appSetting().locale);
    if (!locale)
        locale = localeFromString(QLocale::system().name());
    qCDebug(appLog).noquote() << "[Service] locale"
                              << (locale ? locale->canonical().name() : QStringLiteral("(none)"));

    if (quick) {
        if (!initGeoFiles())
            return;
        globalState().setPackageInfo(PackageInfo::current());
        std::unique_ptr<ClashConfig> clashConfig = preferences.loadClashConfig();
        if (!clashConfig)
            clashConfig = std::make_unique<ClashConfig>();
        const QString homeDir = AppPath::homeFolder();
        const UpdateConfigParams params =
            UpdateConfigParams::fromConfig(*config, *clashConfig, false);
        const CoreState state = CoreState::fromConfig(*config, *clashConfig);
        quickStart(homeDir, QString::fromUtf8(params.toJson().toJsonText()),
                   QString::fromUtf8(state.toJson().toJsonText()));
    } else {
        connectToMain();
    }

    VpnPlugin *plugin = vpnPlugin();
    plugin->setForegroundParamsHandler([this] { return foregroundParams(); });
    plugin->addListener(VpnListener{
        [this](int fd) { onTunStarted(fd); },
        [this](const QString &dns) { coreLibrary().bindings().updateDns(dns); },
    });

    ReceivePort *invokePort = openPort([this](const QString &text) { handleInvokeMessage(text); });
    library.attachInvokePort(invokePort->id());
}

ReceivePort *ServiceWorker::openPort(std::function<void(const QString &)> handler)
{
    auto *port = new ReceivePort(this);
    connect(port, &ReceivePort::received, this,
            [handler = std::move(handler)](const QVariant &message) {
                if (message.typeId() != QMetaType::QString)
                    return;
                try {
                    handler(message.toString());
                } catch (const std::exception &error) {
                    logFailure("a message from the core library", error);
                }
            });
    return port;
}

void ServiceWorker::quickStart(const QString &homeDir, const QString &paramsJson,
                               const QString &stateJson)
{
    auto *reply = new ReceivePort(this);
    connect(reply, &ReceivePort::received, this, [this, reply](const QVariant &message) {
        if (reply->isClosed())
            return;
        reply->close();
        reply->deleteLater();
        try {
            completeQuickStart(message.toString());
        } catch (const std::exception &error) {
            logFailure("the quick start", error);
        }
    });
    coreLibrary().bindings().quickStart(homeDir, paramsJson, stateJson, reply->id());
}

void ServiceWorker::completeQuickStart(const QString &result)
{
    VpnPlugin *plugin = vpnPlugin();
    if (!result.isEmpty()) {
        qCWarning(appLog).noquote() << "[Service] the core did not start:" << result;
        plugin->stop([exit = m_options.exit](const Result<bool> &) { exit(0); });
        return;
    }
    const AndroidVpnOptions options = AndroidVpnOptions::fromJson(
        objectOf(coreLibrary().bindings().getAndroidVpnOptions(), "the VPN options"));
    plugin->start(
        QString::fromUtf8(options.toJson().toJsonText()), [this](const Result<bool> &started) {
            if (!started) {
                qCWarning(appLog).noquote() << "[Service] start failed:" << started.error().message;
                return;
            }
            try {
                coreLibrary().bindings().startListener();
            } catch (const std::exception &error) {
                logFailure("startListener", error);
            }
        });
}

void ServiceWorker::connectToMain()
{
    const std::optional<qint64> main = PortRegistry::lookupPortByName(QLatin1String(mainPortName));
    if (!main)
        return;
    const SendPort mainPort{*main};

    ReceivePort *requests = openPort([this, mainPort](const QString &action) {
        auto *reply = new ReceivePort(this);
        connect(reply, &ReceivePort::received, this, [reply, mainPort](const QVariant &answer) {
            if (reply->isClosed())
                return;
            reply->close();
            reply->deleteLater();
            mainPort.send(answer);
        });
        try {
            coreLibrary().bindings().invokeAction(action, reply->id());
        } catch (...) {
            delete reply;
            throw;
        }
    });
    mainPort.send(QVariant::fromValue(requests->sendPort()));

    ReceivePort *messages = openPort([mainPort](const QString &text) { mainPort.send(text); });
    coreLibrary().bindings().attachMessagePort(messages->id());
}

void ServiceWorker::handleInvokeMessage(const QString &text)
{
    const InvokeMessage invoke = InvokeMessage::fromJson(objectOf(text, "an invoke message"));
    if (!invoke.data.isObject())
        throw RecordError(RecordError::Kind::WrongType, QStringLiteral("expected an object"),
                          QStringLiteral("InvokeMessage.data"));
    const QJsonObject data = invoke.data.toQt().toObject();
    VpnPlugin *plugin = vpnPlugin();
    switch (invoke.type) {
    case InvokeMessageType::process: {
        const ProcessData process = ProcessData::fromJson(data);
        plugin->resolverProcess(
            QString::fromUtf8(process.toJson().toJsonText()),
            [this, id = process.id](const Result<std::optional<QString>> &answer) {
                if (!answer) {
                    qCWarning(appLog).noquote()
                        << "[Service] resolverProcess failed:" << answer.error().message;
                    return;
                }
                const ProcessMapItem item{id, answer->value_or(QString())};
                try {
                    coreLibrary().bindings().setProcessMap(
                        QString::fromUtf8(item.toJson().toJsonText()));
                } catch (const std::exception &error) {
                    logFailure("setProcessMap", error);
                }
            });
        break;
    }
    case InvokeMessageType::protect: {
        const Fd fd = Fd::fromJson(data);
        plugin->setProtect(fd.value, [this, id = fd.id](const Result<> &answer) {
            if (!answer) {
                qCWarning(appLog).noquote()
                    << "[Service] setProtect failed:" << answer.error().message;
                return;
            }
            try {
                coreLibrary().bindings().setFdMap(id);
            } catch (const std::exception &error) {
                logFailure("setFdMap", error);
            }
        });
        break;
    }
    }
}

void ServiceWorker::onTunStarted(int fd)
{
    const QString started = coreLibrary().bindings().startTUN(fd);
    if (started.isEmpty())
        return;
    bool ok = false;
    const qint64 ms = started.toLongLong(&ok);
    if (!ok || ms < -maxDateMs || ms > maxDateMs)
        throw std::runtime_error("startTUN returned no start time: " + started.toStdString());
    const QDateTime startedAt = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    qCDebug(appLog).noquote() << "[Service] TUN started at"
                              << startedAt.toString(Qt::ISODateWithMs);
}

QString ServiceWorker::foregroundParams()
{
    CoreLibraryBindings &library = coreLibrary().bindings();
    const Traffic traffic = CoreInterface::readTraffic(library.getTraffic());
    const QString title = library.getCurrentProfileName();
    return QString::fromUtf8(JsonObjectBuilder()
                                 .add("title", title)
                                 .add("content", traffic.toText())
                                 .build()
                                 .toJsonText());
}

void _service(const QStringList &arguments)
{
    ServiceWorker *worker = ServiceWorker::current();
    if (worker == nullptr)
        throw std::logic_error("the service entry runs only on a service worker's thread");
    worker->service(arguments);
}

} // namespace talv
