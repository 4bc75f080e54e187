#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

// A request as the peer keeps it (the server's request object lives only during the call).
struct PeerRequest
{
    QByteArray method;
    QString path;
    QString query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    [[nodiscard]] QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    [[nodiscard]] QString queryValue(const QString &key) const
    {
        return QUrlQuery(query).queryItemValue(key, QUrl::FullyDecoded);
    }
    [[nodiscard]] QJsonObject jsonBody() const;
};

// An answer before the faults shape how it is sent.
struct PeerAnswer
{
    int status = 200;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static PeerAnswer json(const QJsonObject &object, int status = 200);
    static PeerAnswer text(const QByteArray &body, const QByteArray &contentType, int status = 200);
};
