#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace talv {

class LinkRelay;

// The app links that reach the client: the link it was started with and the links other clients
// hand over through the relay. A link whose host is "install-config" carries a profile address in
// its query parameter "url", which goes to the subscriber. Links that arrive before anyone
// subscribed wait for the first subscription. Logged links have the address masked.
class LinkManager final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *installConfigHost = "install-config";
    static constexpr const char *urlParameter = "url";

    // Links from `relay` (may be null) join the stream.
    explicit LinkManager(LinkRelay *relay = nullptr, QObject *parent = nullptr);
    ~LinkManager() override;

    // A link from outside (the command line, the relay).
    void receive(const QString &link);

    // Logs "initAppLinksListen", drops the current subscriber and subscribes `callback` (the
    // profile address of each install link); links waiting for a subscriber are handled now.
    void initAppLinksListen(std::function<void(const QString &)> callback);
    // Logs "onAppLink: " and the link; an install link with an address calls the subscriber.
    void onAppLink(const QString &link);
    // Drops the subscriber; later links wait for the next one.
    void cancel();

    // The profile address of an install link, none for any other link.
    [[nodiscard]] static std::optional<QString> profileAddress(const QString &link);
    // The link as a log line may show it: query values are masked.
    [[nodiscard]] static QString maskedLink(const QString &link);

private:
    std::function<void(const QString &)> m_callback;
    QStringList m_waiting;
};

} // namespace talv
