#pragma once

#include "peer_types.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

// The scripted service API: accounts, tokens, verification codes and QR codes.
class ServiceState
{
public:
    // Answers a request under the API base path ("/auth/login", "/user/profile", ...).
    PeerAnswer answer(const PeerRequest &request, const QString &apiPath);

    // Control: accounts, tokens, QR codes, settings; each returns an answer for the control call.
    PeerAnswer addAccount(const QJsonObject &fields);
    PeerAnswer addToken(const QJsonObject &fields);
    PeerAnswer setQr(const QJsonObject &fields);
    PeerAnswer setQrExpireTime(int seconds);
    // "rotate_refresh": a refresh spends the refresh token and answers a new one with the new
    // access token.
    PeerAnswer setBehaviour(const QJsonObject &fields);
    [[nodiscard]] QJsonObject snapshot() const;
    void reset();

private:
    struct Token
    {
        QString email;
        bool refresh = false;
        bool expired = false;
    };
    struct Qr
    {
        QString status = QStringLiteral("pending");
        QString email;
        QString accessToken;
        QString refreshToken;
    };

    QString issueToken(const QString &email, bool refresh);
    // The account of a valid access token in the Authorization header, or none.
    const QJsonObject *accountOf(const PeerRequest &request) const;

    PeerAnswer login(const PeerRequest &request);
    PeerAnswer sendVerify(const PeerRequest &request);
    PeerAnswer registerAccount(const PeerRequest &request);
    PeerAnswer refresh(const PeerRequest &request);
    PeerAnswer user(const PeerRequest &request, const QString &apiPath);
    PeerAnswer qrGenerate();
    PeerAnswer qrStatus(const PeerRequest &request);
    PeerAnswer qrVerify(const PeerRequest &request);

    QHash<QString, QJsonObject> m_accounts; // by e-mail
    QHash<QString, Token> m_tokens;
    QHash<QString, QString> m_verifyCodes; // by e-mail
    QHash<QString, Qr> m_qr;               // by device code
    int m_qrExpireTime = 300;
    bool m_rotateRefresh = false;
    int m_counter = 0;
};
