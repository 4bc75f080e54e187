#include "platform/combined_system_proxy.h"

#include "platform/log_category.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace talv {

namespace {

const QString combinedFormat = QStringLiteral("combined-proxy 1");

} // namespace

CombinedSystemProxy::CombinedSystemProxy(std::unique_ptr<SystemProxyBackend> main,
                                         std::vector<std::unique_ptr<SystemProxyBackend>> further)
{
    m_backends.push_back(std::move(main));
    for (auto &backend : further)
        m_backends.push_back(std::move(backend));
}

std::string CombinedSystemProxy::name() const
{
    std::string joined;
    for (const auto &backend : m_backends)
        joined += (joined.empty() ? "" : "+") + backend->name();
    return joined;
}

std::optional<std::string> CombinedSystemProxy::save()
{
    QJsonArray parts;
    for (const auto &backend : m_backends) {
        const std::optional<std::string> saved = backend->save();
        if (!saved) {
            if (backend == m_backends.front())
                return std::nullopt;
            qCWarning(platformLog).noquote()
                << "[SystemProxy] the settings of" << QString::fromStdString(backend->name())
                << "cannot be read; they stay as they are";
            continue;
        }
        parts.append(
            QJsonArray{QString::fromStdString(backend->name()), QString::fromStdString(*saved)});
    }
    const QJsonObject saved{{QStringLiteral("format"), combinedFormat},
                            {QStringLiteral("parts"), parts}};
    return QJsonDocument(saved).toJson(QJsonDocument::Compact).toStdString();
}

bool CombinedSystemProxy::apply(std::uint16_t port, const std::vector<std::string> &bypass)
{
    if (!m_backends.front()->apply(port, bypass))
        return false;
    for (size_t i = 1; i < m_backends.size(); ++i) {
        if (!m_backends[i]->apply(port, bypass))
            qCWarning(platformLog).noquote()
                << "[SystemProxy]" << QString::fromStdString(m_backends[i]->name())
                << "refused the proxy settings";
    }
    return true;
}

std::optional<bool> CombinedSystemProxy::pointsAt(std::uint16_t port)
{
    return m_backends.front()->pointsAt(port);
}

bool CombinedSystemProxy::restore(const std::string &saved)
{
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(saved), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        document.object().value(QStringLiteral("format")).toString() != combinedFormat)
        return false;
    // Each part names one of ours, at most once; the main one must be there.
    std::vector<std::optional<std::string>> texts(m_backends.size());
    for (const QJsonValue &value : document.object().value(QStringLiteral("parts")).toArray()) {
        const QJsonArray part = value.toArray();
        if (part.size() != 2 || !part.at(1).isString())
            return false;
        const std::string name = part.at(0).toString().toStdString();
        size_t i = 0;
        while (i < m_backends.size() && m_backends[i]->name() != name)
            ++i;
        if (i == m_backends.size() || texts[i])
            return false;
        texts[i] = part.at(1).toString().toStdString();
    }
    if (!texts.front())
        return false;
    bool ok = true;
    for (size_t i = 0; i < m_backends.size(); ++i) {
        if (!texts[i] || m_backends[i]->restore(*texts[i]))
            continue;
        qCWarning(platformLog).noquote()
            << "[SystemProxy]" << QString::fromStdString(m_backends[i]->name())
            << "refused the earlier settings";
        ok = false;
    }
    return ok;
}

} // namespace talv
