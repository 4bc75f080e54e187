#pragma once

#include "records/enums.h"
#include "records/record.h"

#include <QtGlobal>

namespace talv {

// One log line. A Log has no value equality: two are equal only when they are the same line
// (copies of one line share its identity), and it hashes by that identity.
struct Log final
{
    LogLevel logLevel = LogLevel::info;
    std::optional<QString> payload;
    DateTime dateTime = DateTime::nowLocal(); // the moment the line was made or read; not in JSON
    quint64 identity = nextIdentity();

    static constexpr const char *recordName = "Log";
    static const auto &fields()
    {
        static const auto list =
            std::make_tuple(field(&Log::logLevel, "logLevel").withKey("LogLevel").required(),
                            field(&Log::payload, "payload").withKey("Payload"),
                            field(&Log::dateTime, "dateTime").notInJson());
        return list;
    }
    friend bool operator==(const Log &a, const Log &b) { return a.identity == b.identity; }

    static Log make(LogLevel level, std::optional<QString> payload);
    // Reads "LogLevel" and "Payload"; the time is the moment of reading.
    static Log fromJson(const QJsonObject &object);
    static Log readJson(const QJsonObject &object) { return fromJson(object); }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    // "Log{logLevel: LogLevel.info, payload: ..., dateTime: ...}"
    [[nodiscard]] QString toText() const;
    void appendText(QString &out) const;
    [[nodiscard]] size_t hashValue(size_t seed) const;

private:
    static quint64 nextIdentity();
};

} // namespace talv
