#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace talv::test {

// The service peer program as a running process on 127.0.0.1. Control calls are blocking
// requests on their own socket, so they never run the test's event loop.
class ServicePeer
{
public:
    // `arguments` of the peer program; {"--demo"} starts it as scripts/run.sh does.
    explicit ServicePeer(const QStringList &arguments = {});
    ~ServicePeer();
    ServicePeer(const ServicePeer &) = delete;
    ServicePeer &operator=(const ServicePeer &) = delete;

    [[nodiscard]] bool isRunning() const { return m_port != 0; }
    [[nodiscard]] quint16 port() const { return m_port; }
    // A loopback port whose connects time out.
    [[nodiscard]] quint16 blackHolePort() const { return m_blackHole; }
    // The account a demo peer made (empty otherwise).
    [[nodiscard]] QString demoEmail() const { return m_demoEmail; }
    [[nodiscard]] QString demoPassword() const { return m_demoPassword; }
    // "http://127.0.0.1:<port>"
    [[nodiscard]] QString origin() const;
    // origin + "/api/v1"
    [[nodiscard]] QString apiBaseUrl() const;

    // POST /_peer/<what> with a JSON body; the answer's JSON object (empty on failure).
    QJsonObject control(const QString &what, const QJsonObject &body = {});
    // GET /_peer/<what>.
    QJsonObject read(const QString &what);

    // A request to any path; the answer's JSON object (empty on failure).
    QJsonObject request(const QByteArray &method, const QString &path, const QByteArray &body = {});

    // Shorthands.
    void reset() { control(QStringLiteral("reset")); }
    void fault(const QJsonObject &fault) { control(QStringLiteral("fault"), fault); }
    void account(const QJsonObject &account) { control(QStringLiteral("account"), account); }
    void token(const QString &token, const QString &email, bool expired = false,
               bool refresh = false);
    // The recorded requests (method, path, query, headers, body, ms).
    QList<QJsonObject> journal();
    QList<QJsonObject> journalFor(const QString &path);
    void clearJournal() { control(QStringLiteral("journal/clear")); }

private:
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    quint16 m_blackHole = 0;
    QString m_demoEmail;
    QString m_demoPassword;
};

// A header of a journal entry, by name (case-insensitive); empty when absent.
QString journalHeader(const QJsonObject &entry, const QString &name);

} // namespace talv::test
