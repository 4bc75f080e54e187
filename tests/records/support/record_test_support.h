#pragma once

// Helpers shared by the record tests: JSON objects from text, and the message of a failed read.

#include "records/json_value.h"
#include "records/record_error.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace talv::test {

inline QJsonObject object(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.constData();
    return document.object();
}

inline QJsonObject object(const char *json)
{
    return object(QByteArray(json));
}

inline QJsonObject object(const JsonValue &value)
{
    return object(value.toJsonText());
}

// The message of the RecordError that `fn` throws, or "<no error>".
template <class Fn> QString errorOf(Fn &&fn)
{
    try {
        fn();
    } catch (const RecordError &error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace talv::test
