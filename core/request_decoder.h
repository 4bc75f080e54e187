#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace talvcore {

// One request line of the core channel: a JSON object with "method", "id" and "data".
struct Request
{
    QString method; // empty when the line holds no request
    QString id;
    QJsonValue data;
};

// Decodes request lines. A line whose values are all texts, flags or null (every request the
// client sends) is read in one pass straight to its texts, several times faster than a general
// JSON parser reads a profile's megabytes; any other line is left to that parser.
class RequestDecoder final
{
public:
    static Request decode(const QByteArray &line);
};

} // namespace talvcore
