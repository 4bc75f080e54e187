#include "shell/link_manager.h"
#include "shell/log_category.h"

#include "records/json_codec.h"
#include "shell/link_relay.h"

#include <QDebug>
#include <QUrl>
#include <QUrlQuery>

namespace talv {

LinkManager::LinkManager(LinkRelay *relay, QObject *parent) : QObject(parent)
{
    if (relay)
        connect(relay, &LinkRelay::linkReceived, this, &LinkManager::receive);
}

LinkManager::~LinkManager() = default;

void LinkManager::receive(const QString &link)
{
    if (!m_callback) {
        m_waiting.append(link);
        return;
    }
    onAppLink(link);
}

void LinkManager::initAppLinksListen(std::function<void(const QString &)> callback)
{
    qCDebug(shellLog).noquote() << "initAppLinksListen";
    cancel();
    m_callback = std::move(callback);
    const QStringList waiting = std::exchange(m_waiting, {});
    for (const QString &link : waiting)
        onAppLink(link);
}

void LinkManager::onAppLink(const QString &link)
{
    qCDebug(shellLog).noquote() << QStringLiteral("onAppLink: ") + maskedLink(link);
    const std::optional<QString> address = profileAddress(link);
    if (address && m_callback)
        m_callback(*address);
}

void LinkManager::cancel()
{
    m_callback = nullptr;
}

std::optional<QString> LinkManager::profileAddress(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.host() != QLatin1String(installConfigHost))
        return std::nullopt;
    const QUrlQuery query(url);
    const QString parameter = QString::fromLatin1(urlParameter);
    if (!query.hasQueryItem(parameter))
        return std::nullopt;
    return query.queryItemValue(parameter, QUrl::FullyDecoded);
}

QString LinkManager::maskedLink(const QString &link)
{
    QUrl url(link);
    if (!url.isValid()) {
        // Nothing of it can be told apart from an address: only its length shows.
        return textMask() + QStringLiteral(" (%1 characters)").arg(link.size());
    }
    if (url.hasQuery()) {
        QUrlQuery query(url);
        QList<std::pair<QString, QString>> items = query.queryItems();
        for (auto &item : items)
            item.second = textMask();
        query.setQueryItems(items);
        url.setQuery(query);
    }
    url.setUserInfo({});
    url.setFragment({});
    return url.toString();
}

} // namespace talv
