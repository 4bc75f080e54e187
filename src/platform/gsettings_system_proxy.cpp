#include "platform/gsettings_system_proxy.h"
#include "platform/log_category.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <array>

namespace talv {

namespace {

const QString proxySchema = QStringLiteral("org.gnome.system.proxy");
const QString modeKey = QStringLiteral("mode");
const QString ignoreHostsKey = QStringLiteral("ignore-hosts");
const QString savedFormat = QStringLiteral("gsettings-proxy 1");

struct Key
{
    QString schema;
    QString key;
};

// Every key that switching changes, the mode last: the proxy takes effect (or ends) only once
// the rest is in place.
const std::array<Key, 8> &switchedKeys()
{
    static const std::array<Key, 8> keys{{
        {QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host")},
        {QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port")},
        {QStringLiteral("org.gnome.system.proxy.https"), QStringLiteral("host")},
        {QStringLiteral("org.gnome.system.proxy.https"), QStringLiteral("port")},
        {QStringLiteral("org.gnome.system.proxy.socks"), QStringLiteral("host")},
        {QStringLiteral("org.gnome.system.proxy.socks"), QStringLiteral("port")},
        {proxySchema, ignoreHostsKey},
        {proxySchema, modeKey},
    }};
    return keys;
}

QString stringLiteral(const QString &text)
{
    QString out = QStringLiteral("'");
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\''))
            out += QLatin1Char('\\') + QString(c);
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('\'');
}

} // namespace

GsettingsSystemProxy::GsettingsSystemProxy(QString program, int commandTimeoutMs)
    : m_program(std::move(program)), m_commandTimeoutMs(commandTimeoutMs)
{
}

QString GsettingsSystemProxy::findProgram()
{
    for (const char *folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        const QFileInfo candidate(QLatin1String(folder) + QStringLiteral("/gsettings"));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return {};
}

std::optional<std::string> GsettingsSystemProxy::save()
{
    QJsonArray values;
    for (const Key &key : switchedKeys()) {
        const std::optional<QString> value = get(key.schema, key.key);
        if (!value)
            return std::nullopt;
        values.append(QJsonArray{key.schema, key.key, *value});
    }
    const QJsonObject saved{{QStringLiteral("format"), savedFormat},
                            {QStringLiteral("values"), values}};
    return QJsonDocument(saved).toJson(QJsonDocument::Compact).toStdString();
}

bool GsettingsSystemProxy::apply(std::uint16_t port, const std::vector<std::string> &bypass)
{
    QList<QString> hosts;
    hosts.reserve(qsizetype(bypass.size()));
    for (const std::string &entry : bypass)
        hosts.append(QString::fromStdString(entry));
    const QString host = stringLiteral(QStringLiteral("127.0.0.1"));
    const QString portText = QString::number(port);

    bool ok = true;
    for (const Key &key : switchedKeys()) {
        QString value;
        if (key.key == QLatin1String("host"))
            value = host;
        else if (key.key == QLatin1String("port"))
            value = portText;
        else if (key.key == ignoreHostsKey)
            value = stringListLiteral(hosts);
        else
            value = stringLiteral(QStringLiteral("manual"));
        // Once a part failed the mode stays as it was: the caller puts the rest back.
        if (key.key == modeKey && !ok)
            return false;
        ok = set(key.schema, key.key, value) && ok;
    }
    // gsettings also ends with 0 when its backend could not store the change (no session bus):
    // only reading the value back in a new process shows that it took effect.
    return ok && get(proxySchema, modeKey) == QStringLiteral("'manual'") &&
           get(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port")) == portText;
}

std::optional<bool> GsettingsSystemProxy::pointsAt(std::uint16_t port)
{
    const std::optional<QString> mode = get(proxySchema, modeKey);
    const QString http = QStringLiteral("org.gnome.system.proxy.http");
    const std::optional<QString> host = get(http, QStringLiteral("host"));
    const std::optional<QString> portText = get(http, QStringLiteral("port"));
    if (!mode || !host || !portText)
        return std::nullopt;
    return *mode == QStringLiteral("'manual'") &&
           *host == stringLiteral(QStringLiteral("127.0.0.1")) &&
           *portText == QString::number(port);
}

bool GsettingsSystemProxy::restore(const std::string &saved)
{
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(saved), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        document.object().value(QStringLiteral("format")).toString() != savedFormat)
        return false;
    const QJsonArray values = document.object().value(QStringLiteral("values")).toArray();
    if (values.size() != qsizetype(switchedKeys().size()))
        return false;
    // Only the keys that save() read, in its order, each with a text value.
    std::array<QString, 8> texts;
    for (size_t i = 0; i < switchedKeys().size(); ++i) {
        const QJsonArray entry = values.at(qsizetype(i)).toArray();
        const Key &key = switchedKeys()[i];
        if (entry.size() != 3 || entry.at(0).toString() != key.schema ||
            entry.at(1).toString() != key.key || !entry.at(2).isString())
            return false;
        texts[i] = entry.at(2).toString();
    }
    bool ok = true;
    for (size_t i = 0; i < switchedKeys().size(); ++i)
        ok = set(switchedKeys()[i].schema, switchedKeys()[i].key, texts[i]) && ok;
    return ok && get(proxySchema, modeKey) == texts.back();
}

QString GsettingsSystemProxy::stringListLiteral(const QList<QString> &entries)
{
    if (entries.isEmpty())
        return QStringLiteral("@as []");
    QStringList quoted;
    quoted.reserve(entries.size());
    for (const QString &entry : entries)
        quoted.append(stringLiteral(entry));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

std::optional<QString> GsettingsSystemProxy::get(const QString &schema, const QString &key) const
{
    const std::optional<QString> out = run({QStringLiteral("get"), schema, key});
    if (!out)
        return std::nullopt;
    return out->trimmed();
}

bool GsettingsSystemProxy::set(const QString &schema, const QString &key,
                               const QString &value) const
{
    return run({QStringLiteral("set"), schema, key, value}).has_value();
}

std::optional<QString> GsettingsSystemProxy::run(const QStringList &arguments) const
{
    QProcess process;
    process.setProgram(m_program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    const QString command = QStringLiteral("gsettings %1 %2 %3")
                                .arg(arguments.value(0), arguments.value(1), arguments.value(2));
    if (!process.waitForStarted(m_commandTimeoutMs)) {
        qCWarning(platformLog).noquote()
            << "[SystemProxy]" << command << "did not start:" << process.errorString();
        return std::nullopt;
    }
    if (!process.waitForFinished(m_commandTimeoutMs)) {
        process.kill();
        process.waitForFinished(m_commandTimeoutMs);
        qCWarning(platformLog).noquote() << "[SystemProxy]" << command << "did not end in time";
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qCWarning(platformLog).noquote()
            << "[SystemProxy]" << command
            << "failed:" << QString::fromUtf8(process.readAllStandardError()).trimmed();
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace talv
