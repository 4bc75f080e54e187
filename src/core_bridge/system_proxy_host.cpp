#include "core_bridge/system_proxy_host.h"
#include "core_bridge/log_category.h"

#include "base/app_path.h"
#include "base/timings.h"
#include "core_bridge/method_channel.h"
#include "platform/atomic_file.h"
#include "platform/system_proxy_backend.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <exception>
#include <optional>

namespace talv {

namespace {

const QString markerBackendKey = QStringLiteral("backend");
const QString markerSavedKey = QStringLiteral("saved");
const QString markerPortKey = QStringLiteral("port");

bool isIntegerValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// The bypass list of a StartProxy call: a list whose entries are all texts.
std::optional<QList<QString>> textList(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<QString> texts;
    for (const QVariant &entry : value.toList()) {
        if (entry.typeId() != QMetaType::QString)
            return std::nullopt;
        texts.append(entry.toString());
    }
    return texts;
}

} // namespace

// The switching itself. Used only on the worker thread, one request at a time.
struct SystemProxyHost::Switch
{
    std::unique_ptr<SystemProxyBackend> backend;
    QString markerFile;
    // The user's settings from before the first switch-on while the proxy is ours.
    std::optional<std::string> saved;
    // The port the marker names: the one the system proxy points at while it is ours.
    std::optional<qint64> markedPort;

    bool haveBackend() const
    {
        if (!backend)
            qCWarning(coreBridgeLog).noquote()
                << "[SystemProxy] this system has no proxy setting that the "
                   "client can switch (no WinINet, no gsettings); nothing done";
        return bool(backend);
    }

    QString backendName() const { return QString::fromStdString(backend->name()); }

    // Takes the saved settings from the marker of an earlier run when none are in memory.
    void loadMarker()
    {
        if (saved || markerFile.isEmpty() || !QFileInfo::exists(markerFile))
            return;
        QFile file(markerFile);
        QJsonObject marker;
        if (file.open(QIODevice::ReadOnly))
            marker = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        const QJsonValue savedValue = marker.value(markerSavedKey);
        if (marker.value(markerBackendKey).toString() != backendName() || !savedValue.isString()) {
            qCWarning(coreBridgeLog).noquote()
                << "[SystemProxy] removing an unreadable marker" << markerFile;
            QFile::remove(markerFile);
            return;
        }
        // Settings the user chose after that run (the proxy no longer points at its port) are
        // newer than the saved ones: they stay, and the marker goes.
        const qint64 port = marker.value(markerPortKey).toInteger(0);
        if (port >= 1 && port <= 65535 && backend->pointsAt(std::uint16_t(port)) == false) {
            qCDebug(coreBridgeLog).noquote()
                << "[SystemProxy] the system proxy was changed after an earlier "
                   "run; its settings stay as they are";
            QFile::remove(markerFile);
            return;
        }
        qCDebug(coreBridgeLog).noquote()
            << "[SystemProxy] an earlier run left the system proxy switched on";
        saved = savedValue.toString().toStdString();
        if (port >= 1 && port <= 65535)
            markedPort = port;
    }

    // False when the marker could not be written whole; an earlier marker then stays as it was.
    bool writeMarker(qint64 port)
    {
        if (markerFile.isEmpty())
            return true;
        const QJsonObject marker{{markerBackendKey, backendName()},
                                 {markerSavedKey, QString::fromStdString(*saved)},
                                 {markerPortKey, port}};
        // A folder that cannot be made shows in the write that follows.
        static_cast<void>(AtomicFile::makeOwnerOnlyFolder(QFileInfo(markerFile).absolutePath()));
        const Result<> written =
            AtomicFile::write(markerFile, QJsonDocument(marker).toJson(QJsonDocument::Compact),
                              AtomicFile::Access::ownerOnly);
        if (!written)
            qCWarning(coreBridgeLog).noquote()
                << "[SystemProxy]" << written.error().message
                << "; after a crash the earlier settings would not come back";
        if (written)
            markedPort = port;
        return written.ok();
    }

    bool putBack()
    {
        if (!backend->restore(*saved)) {
            qCWarning(coreBridgeLog).noquote()
                << "[SystemProxy]" << backendName()
                << "refused the earlier settings; kept for the next try";
            return false;
        }
        saved.reset();
        markedPort.reset();
        if (!markerFile.isEmpty() && QFileInfo::exists(markerFile) && !QFile::remove(markerFile))
            qCWarning(coreBridgeLog).noquote() << "[SystemProxy] cannot remove" << markerFile;
        return true;
    }

    bool start(qint64 port, const QList<QString> &bypass)
    {
        if (!haveBackend())
            return false;
        if (port < 1 || port > 65535) {
            qCWarning(coreBridgeLog).noquote()
                << "[SystemProxy] no proxy switched on for port" << port;
            return false;
        }
        loadMarker();
        if (!saved) {
            saved = backend->save();
            if (!saved) {
                // Without them the switch-off could not give the user's settings back.
                qCWarning(coreBridgeLog).noquote()
                    << "[SystemProxy]" << backendName()
                    << "cannot read the current settings; proxy left off";
                return false;
            }
            // Without a marker a crash would lose the user's settings: the proxy stays off.
            if (!writeMarker(port)) {
                saved.reset();
                return false;
            }
        } else if (markedPort != port && !writeMarker(port)) {
            // The marker must name the port the system will point at, or the next run would
            // take the proxy for the user's own choice.
            return false;
        }
        std::vector<std::string> hosts;
        hosts.reserve(size_t(bypass.size()));
        for (const QString &host : bypass)
            hosts.push_back(host.toStdString());
        if (backend->apply(std::uint16_t(port), hosts))
            return true;
        qCWarning(coreBridgeLog).noquote()
            << "[SystemProxy]" << backendName()
            << "refused the proxy settings; putting the earlier ones back";
        putBack();
        return false;
    }

    bool stop()
    {
        if (!haveBackend())
            return false;
        loadMarker();
        if (!saved)
            return true; // nothing of ours is switched on: the user's settings stay untouched
        return putBack();
    }
};

SystemProxyHost::SystemProxyHost(std::unique_ptr<SystemProxyBackend> backend, QString markerFile,
                                 QObject *parent)
    : QObject(parent), m_switch(std::make_shared<Switch>())
{
    m_switch->backend = std::move(backend);
    m_switch->markerFile = std::move(markerFile);
    m_worker.setMaxThreadCount(1);
}

SystemProxyHost::~SystemProxyHost()
{
    m_worker.waitForDone();
}

SystemProxyHost *SystemProxyHost::install(QObject *parent)
{
    QString marker;
    try {
        marker = AppPath::homeFile(QLatin1String(markerFileName));
    } catch (const PathError &e) {
        qCWarning(coreBridgeLog).noquote()
            << "[SystemProxy] no home folder for the marker:" << e.what();
    }
    auto *host = new SystemProxyHost(
        SystemProxyBackend::forThisSystem(int(timings().systemProxyCommandTimeout.count())), marker,
        parent);
    host->registerOnChannel();
    host->restoreLeftover(host, [](bool ok) {
        if (!ok)
            qCWarning(coreBridgeLog).noquote()
                << "[SystemProxy] the settings of an earlier run are not back";
    });
    return host;
}

void SystemProxyHost::registerOnChannel()
{
    MethodChannel::setHandler(QLatin1String(channelName), [host = QPointer<SystemProxyHost>(this)](
                                                              const MethodCall &call,
                                                              const MethodChannel::Reply &reply) {
        if (host.isNull()) {
            reply(failed(QStringLiteral("the system proxy plugin has ended")));
            return;
        }
        const auto answer = [reply](bool ok) { reply(QVariant(ok)); };
        if (call.method == QLatin1String(stopMethod)) {
            host->stopProxy(host, answer);
            return;
        }
        if (call.method != QLatin1String(startMethod)) {
            reply(failed(QStringLiteral("unknown method ") + call.method));
            return;
        }
        const QVariantMap arguments = call.arguments.toMap();
        const QVariant port = arguments.value(QStringLiteral("port"));
        const std::optional<QList<QString>> bypass =
            textList(arguments.value(QStringLiteral("bypassDomain")));
        if (call.arguments.typeId() != QMetaType::QVariantMap || !isIntegerValue(port) || !bypass) {
            reply(failed(QStringLiteral("StartProxy needs an integer \"port\" and a list of texts "
                                        "\"bypassDomain\"")));
            return;
        }
        host->startProxy(port.toLongLong(), *bypass, host, answer);
    });
}

void SystemProxyHost::startProxy(qint64 port, const QList<QString> &bypass, const QObject *context,
                                 Answer done)
{
    run([port, bypass](Switch &s) { return s.start(port, bypass); }, context, std::move(done));
}

void SystemProxyHost::stopProxy(const QObject *context, Answer done)
{
    run([](Switch &s) { return s.stop(); }, context, std::move(done));
}

void SystemProxyHost::restoreLeftover(const QObject *context, Answer done)
{
    // What is left over is exactly what a switch-off puts back.
    stopProxy(context, std::move(done));
}

void SystemProxyHost::waitForIdle()
{
    m_worker.waitForDone();
}

void SystemProxyHost::run(std::function<bool(Switch &)> work, const QObject *context, Answer done)
{
    m_worker.start([this, state = m_switch, work = std::move(work), guarded = context != nullptr,
                    guard = QPointer<const QObject>(context), done = std::move(done)] {
        bool ok = false;
        try {
            ok = work(*state);
        } catch (const std::exception &e) {
            qCWarning(coreBridgeLog).noquote() << "[SystemProxy] switching failed:" << e.what();
        } catch (...) {
            qCWarning(coreBridgeLog).noquote() << "[SystemProxy] switching failed";
        }
        // The host outlives its worker's jobs (its destructor waits for them), so the answer
        // can go through it to the UI thread.
        QMetaObject::invokeMethod(
            this,
            [guarded, guard, done, ok] {
                if ((guarded && guard.isNull()) || !done)
                    return;
                try {
                    done(ok);
                } catch (const std::exception &e) {
                    qCWarning(coreBridgeLog).noquote()
                        << "[SystemProxy] answer handler failed:" << e.what();
                } catch (...) {
                    qCWarning(coreBridgeLog).noquote() << "[SystemProxy] answer handler failed";
                }
            },
            Qt::QueuedConnection);
    });
}

} // namespace talv
