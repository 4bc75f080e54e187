#include "platform/plasma_system_proxy.h"

#include "platform/atomic_file.h"
#include "platform/config_group_text.h"
#include "platform/log_category.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <array>

namespace talv {

namespace {

const QString proxyGroup = QStringLiteral("Proxy Settings");
const QString kioslavercFormat = QStringLiteral("kioslaverc-proxy 1");
const QString typeKey = QStringLiteral("ProxyType");
const QString httpKey = QStringLiteral("httpProxy");
const QString httpsKey = QStringLiteral("httpsProxy");
const QString socksKey = QStringLiteral("socksProxy");
const QString noProxyKey = QStringLiteral("NoProxyFor");
const QString reversedKey = QStringLiteral("ReversedException");
// ProxyType of a proxy given by hand.
const QString manualType = QStringLiteral("1");

// Every key that switching changes. ReversedException is among them: set, it would turn the
// bypass list into the only hosts that use the proxy.
const std::array<QString, 6> &plasmaKeys()
{
    static const std::array<QString, 6> keys{httpKey,    httpsKey,    socksKey,
                                             noProxyKey, reversedKey, typeKey};
    return keys;
}

// The desktop writes a proxy given by hand as the address, a blank and the port.
QString plasmaProxyAddress(const QString &scheme, std::uint16_t port)
{
    return scheme + QStringLiteral("://127.0.0.1 ") + QString::number(port);
}

} // namespace

PlasmaSystemProxy::PlasmaSystemProxy(QString configFile) : m_file(std::move(configFile)) {}

QString PlasmaSystemProxy::userConfigFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kioslaverc");
}

bool PlasmaSystemProxy::isPlasmaSession(const QProcessEnvironment &environment)
{
    const QStringList desktops = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"))
                                     .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &desktop : desktops) {
        if (desktop.trimmed().compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0)
            return true;
    }
    if (environment.value(QStringLiteral("KDE_FULL_SESSION"))
            .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    // The session's name, or the path of its session file.
    const QString session =
        QFileInfo(environment.value(QStringLiteral("DESKTOP_SESSION"))).fileName().toLower();
    return session.startsWith(QLatin1String("plasma")) || session == QLatin1String("kde");
}

std::optional<std::string> PlasmaSystemProxy::save()
{
    const std::optional<Contents> contents = read();
    if (!contents)
        return std::nullopt;
    const ConfigGroupText config(contents->text, proxyGroup);
    QJsonArray lines;
    for (const QString &key : plasmaKeys()) {
        const std::optional<QString> line = config.line(key);
        lines.append(QJsonArray{key, line ? QJsonValue(*line) : QJsonValue()});
    }
    const QJsonObject saved{{QStringLiteral("format"), kioslavercFormat},
                            {QStringLiteral("file"), contents->exists},
                            {QStringLiteral("group"), config.hasGroup()},
                            {QStringLiteral("lines"), lines}};
    return QJsonDocument(saved).toJson(QJsonDocument::Compact).toStdString();
}

bool PlasmaSystemProxy::apply(std::uint16_t port, const std::vector<std::string> &bypass)
{
    const std::optional<Contents> contents = read();
    if (!contents)
        return false;
    QStringList hosts;
    for (const std::string &entry : bypass) {
        if (!entry.empty())
            hosts.append(QString::fromStdString(entry));
    }
    ConfigGroupText config(contents->text, proxyGroup);
    config.setValue(httpKey, plasmaProxyAddress(QStringLiteral("http"), port));
    config.setValue(httpsKey, plasmaProxyAddress(QStringLiteral("http"), port));
    config.setValue(socksKey, plasmaProxyAddress(QStringLiteral("socks"), port));
    config.setValue(noProxyKey, hosts.join(QLatin1Char(',')));
    config.setValue(reversedKey, QStringLiteral("false"));
    config.setValue(typeKey, manualType);
    if (!write(config.text()))
        return false;
    notifyPrograms();
    return true;
}

std::optional<bool> PlasmaSystemProxy::pointsAt(std::uint16_t port)
{
    const std::optional<Contents> contents = read();
    if (!contents)
        return std::nullopt;
    const ConfigGroupText config(contents->text, proxyGroup);
    const QString http = config.value(httpKey).value_or(QString());
    return config.value(typeKey) == manualType &&
           (http == plasmaProxyAddress(QStringLiteral("http"), port) ||
            http == QStringLiteral("http://127.0.0.1:") + QString::number(port));
}

bool PlasmaSystemProxy::restore(const std::string &saved)
{
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(saved), &error);
    const QJsonObject object = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        object.value(QStringLiteral("format")).toString() != kioslavercFormat ||
        !object.value(QStringLiteral("file")).isBool() ||
        !object.value(QStringLiteral("group")).isBool())
        return false;
    const QJsonArray lines = object.value(QStringLiteral("lines")).toArray();
    if (lines.size() != qsizetype(plasmaKeys().size()))
        return false;
    // Only the keys that save() read, in its order, each with its own line or none: a saved text
    // can never put another key or a group into the file.
    std::array<std::optional<QString>, 6> kept;
    for (size_t i = 0; i < plasmaKeys().size(); ++i) {
        const QJsonArray entry = lines.at(qsizetype(i)).toArray();
        const QString &key = plasmaKeys()[i];
        if (entry.size() != 2 || entry.at(0).toString() != key)
            return false;
        if (entry.at(1).isNull())
            continue;
        if (!entry.at(1).isString() || !ConfigGroupText::isLineOf(entry.at(1).toString(), key))
            return false;
        kept[i] = entry.at(1).toString();
    }

    const std::optional<Contents> contents = read();
    if (!contents)
        return false;
    ConfigGroupText config(contents->text, proxyGroup);
    for (size_t i = 0; i < plasmaKeys().size(); ++i)
        config.setLine(plasmaKeys()[i], kept[i]);
    if (!object.value(QStringLiteral("group")).toBool())
        config.removeGroupIfEmpty();
    const QString text = config.text();
    // A file that switching created goes again when nothing else was written into it.
    if (!object.value(QStringLiteral("file")).toBool() && text.trimmed().isEmpty()) {
        if (contents->exists && !QFile::remove(m_file)) {
            qCWarning(platformLog).noquote() << "[SystemProxy] cannot remove" << m_file;
            return false;
        }
    } else if (!write(text)) {
        return false;
    }
    notifyPrograms();
    return true;
}

std::optional<PlasmaSystemProxy::Contents> PlasmaSystemProxy::read() const
{
    QFile file(m_file);
    if (!file.exists())
        return Contents{};
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(platformLog).noquote()
            << "[SystemProxy] cannot read" << m_file << ":" << file.errorString();
        return std::nullopt;
    }
    return Contents{true, QString::fromUtf8(file.readAll())};
}

bool PlasmaSystemProxy::write(const QString &text) const
{
    if (!QDir().mkpath(QFileInfo(m_file).absolutePath())) {
        qCWarning(platformLog).noquote() << "[SystemProxy] cannot create the folder of" << m_file;
        return false;
    }
    const Result<> written = AtomicFile::write(m_file, text.toUtf8());
    if (!written)
        qCWarning(platformLog).noquote() << "[SystemProxy]" << written.error().message;
    return written.ok();
}

void PlasmaSystemProxy::notifyPrograms() const
{
    // A program started later reads the file anyway: without a session bus only the running
    // ones keep their old settings.
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage notice = QDBusMessage::createSignal(QStringLiteral("/KIO/Scheduler"),
                                                     QStringLiteral("org.kde.KIO.Scheduler"),
                                                     QStringLiteral("reparseSlaveConfiguration"));
    notice << QString();
    if (!bus.isConnected() || !bus.send(notice))
        qCWarning(platformLog).noquote()
            << "[SystemProxy] no session bus: running programs keep their proxy settings until "
               "they read them again";
}

} // namespace talv
