#pragma once

#include "base/done.h"
#include "records/change_proxy_params.h"
#include "records/delay.h"
#include "records/external_provider.h"
#include "records/group.h"
#include "records/traffic.h"
#include "records/update_config_params.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace talv {

class CoreService;

// The one facade through which the client talks to the proxy core: one operation per core method
// the client uses. Each builds the request data, picks the result kind and time-out of its method
// (through CoreService) and decodes the reply into records. The two list readings run on a worker
// thread and come back on this object's thread.
//
// Results arrive through `done` callbacks tied to a context object: a callback whose context is
// gone is dropped. Operations that return nothing to their caller (forceGc, resetTraffic,
// closeConnections, startLog, stopLog) send their request and return at once.
class CoreInterface final : public QObject
{
    Q_OBJECT

public:
    // Uses `service` (not owned; it must outlive this object).
    explicit CoreInterface(CoreService &service, QObject *parent = nullptr);
    // Owns `service`.
    explicit CoreInterface(std::unique_ptr<CoreService> service, QObject *parent = nullptr);
    ~CoreInterface() override;

    // The one of the process (CoreServices), made at first use with its CoreService (which
    // binds the loopback server and starts the core, through the helper service when it runs).
    static CoreInterface &instance();

    [[nodiscard]] CoreService &service() { return *m_service; }

    // The step that puts the geo-data files in place before the core's initialisation; none by
    // default (the process's instance copies the missing files, ending the process when that
    // fails).
    void setGeoFilesStep(std::function<void()> step) { m_geoFilesStep = std::move(step); }
    // The home folder sent with initClash; by default AppPath::homeFolder().
    void setHomeFolderSource(std::function<QString()> source) { m_homeFolder = std::move(source); }

    // Puts the geo-data files in place, then sends initClash with the home folder: whether the
    // core is initialised (false on time-out).
    void initCore(const QObject *context, Done<bool> done);
    void getIsInit(const QObject *context, Done<bool> done);
    void forceGc();
    // The downloaded bytes decoded as strict UTF-8; malformed bytes fail before any request.
    // Yields the core's text: empty when it accepts the profile (also on time-out).
    void validateConfig(const QByteArray &profile, const QObject *context, Done<QString> done);
    // Empty text on success (also on time-out), else the core's message.
    void updateConfig(const UpdateConfigParams &params, const QObject *context, Done<QString> done);
    // The groups, "GLOBAL" first; read on a worker thread. Fails with the reading error.
    void getProxies(const QObject *context, Done<QList<Group>> done);
    void changeProxy(const ChangeProxyParams &params, const QObject *context, Done<QString> done);
    // The zero sample for an empty reply (or a time-out).
    void getTraffic(const QObject *context, Done<Traffic> done);
    void getTotalTraffic(const QObject *context, Done<Traffic> done);
    void resetTraffic();
    // A latency test against `testUrl` (6 s); without a reply the node's Delay with value -1.
    void getDelay(const QString &proxyName, const QString &testUrl, const QObject *context,
                  Done<Delay> done);
    void closeConnections();
    // Read on a worker thread; empty for an empty reply.
    void getExternalProviders(const QObject *context, Done<QList<ExternalProvider>> done);
    void startLog();
    void stopLog();
    // Whether the core answered that its listener runs (false also on time-out).
    void startListener(const QObject *context, Done<bool> done);
    // Complete when the request has ended; its result is not passed on.
    void stopListener(const QObject *context, Done<> done);
    // Stops the core (CoreService::stopCore).
    void shutdown(const QObject *context, Done<> done);
    // Closes the loopback server.
    bool destroy();

    // The readings of the two large replies; throw RecordError / std::runtime_error.
    [[nodiscard]] static QList<Group> readProxies(const QString &text);
    [[nodiscard]] static QList<ExternalProvider> readExternalProviders(const QString &text);
    // An empty text gives the zero sample; anything else must be a JSON object.
    [[nodiscard]] static Traffic readTraffic(const QString &text);
    [[nodiscard]] static Delay readDelay(const QString &text);

private:
    void getTrafficOf(bool total, const QObject *context, Done<Traffic> done);

    std::unique_ptr<CoreService> m_owned;
    CoreService *m_service;
    std::function<void()> m_geoFilesStep;
    std::function<QString()> m_homeFolder;
};

} // namespace talv
