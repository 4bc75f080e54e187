#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace talv {

class SystemProxyBackend;

// The plugin behind the channel "proxy": switches the system proxy through the system's backend.
//
// Switching on first saves the user's own proxy settings, in memory and in a marker file in the
// home folder, and only then points the system at the local port; switching off puts the saved
// settings back and removes the marker. While the proxy is ours, a further switch-on only changes
// port and bypass list: what was saved stays the user's. A run that ended without switching off
// leaves the marker behind, and the next run puts the user's settings back from it
// (restoreLeftover, also done by the first switch-off), so a dead port never stays the system
// proxy.
//
// The backend's calls block; they run one after the other on a worker thread of their own, in
// the order of the requests. Answers come back on the UI thread.
class SystemProxyHost final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *channelName = "proxy";
    static constexpr const char *startMethod = "StartProxy";
    static constexpr const char *stopMethod = "StopProxy";
    static constexpr const char *markerFileName = "system_proxy.json";

    using Answer = std::function<void(bool)>;

    // Without a backend every request answers false with a log line. Without a marker file the
    // saved settings live in memory only.
    SystemProxyHost(std::unique_ptr<SystemProxyBackend> backend, QString markerFile,
                    QObject *parent = nullptr);
    // Waits for the requests already made. Calls that reach the channel afterwards fail.
    ~SystemProxyHost() override;

    // The call for start-up of the desktop host: creates the plugin with the system's backend and
    // the marker file in the home folder, registers it on the channel "proxy" and puts back the
    // settings that an earlier run left switched on. Lives as long as `parent`.
    static SystemProxyHost *install(QObject *parent);

    // Handles the channel "proxy" from now on: StartProxy with {"port": integer, "bypassDomain":
    // list of texts} and StopProxy, each answered with a bool.
    void registerOnChannel();

    // Points the system proxy at 127.0.0.1:`port` with the `bypass` hosts going direct; true on
    // success. A port outside 1-65535 answers false.
    void startProxy(qint64 port, const QList<QString> &bypass, const QObject *context, Answer done);
    // Puts back the settings saved by the first switch-on; true also when nothing of ours is on.
    // A failure keeps the saved settings (and the marker) for the next try.
    void stopProxy(const QObject *context, Answer done);
    // Puts back settings that an earlier run left in the marker file; true when there were none
    // or they are back.
    void restoreLeftover(const QObject *context, Answer done);

    // Blocks until every request made so far has run (its answer is then on its way).
    void waitForIdle();

private:
    struct Switch;

    void run(std::function<bool(Switch &)> work, const QObject *context, Answer done);

    std::shared_ptr<Switch> m_switch;
    QThreadPool m_worker;
};

} // namespace talv
