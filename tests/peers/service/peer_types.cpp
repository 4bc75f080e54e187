/*
 * Converts between JSON and the plain request and answer structures that the peer's handlers pass
 * around.
 */
#include "peer_types.h"

#include <QJsonDocument>

// Malformed JSON or a top level that is not an object gives an empty object, so callers see
// missing fields.
QJsonObject PeerRequest::jsonBody() const
{
    return QJsonDocument::fromJson(body).object();
}

PeerAnswer PeerAnswer::json(const QJsonObject &object, int status)
{
    PeerAnswer answer;
    answer.status = status;
    answer.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return answer;
}

PeerAnswer PeerAnswer::text(const QByteArray &body, const QByteArray &contentType, int status)
{
    PeerAnswer answer;
    answer.status = status;
    answer.contentType = contentType;
    answer.body = body;
    return answer;
}
