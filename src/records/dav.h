#pragma once

#include "records/record.h"

namespace talv {

// WebDAV backup target. The password is held in clear here (equality and hash use it), shown
// only as a mask, and stored sealed for the current user: the "password" key of the JSON form
// holds the sealed text, never the clear password.
struct DAV final
{
    QString uri;
    QString user;
    QString password;
    QString fileName = QStringLiteral("backup.zip");

    static constexpr const char *recordName = "DAV";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(
            field(&DAV::uri, "uri").required(), field(&DAV::user, "user").required(),
            field(&DAV::password, "password").required().masked(),
            field(&DAV::fileName, "fileName"));
        return list;
    }
    friend bool operator==(const DAV &, const DAV &) = default;

    // Reads the stored form. Throws RecordError when a key is missing or of the wrong kind;
    // nullopt (and one log line without the secret) when the stored password cannot be opened,
    // as happens for a value sealed by another user or on another machine.
    static std::optional<DAV> readStored(const QJsonObject &object);
    // As readStored, but an unreadable password fails with a RecordError too.
    static DAV fromJson(const QJsonObject &object);
    static DAV readJson(const QJsonObject &object) { return fromJson(object); }
    // The stored form. When the password cannot be sealed it is written as an empty text (and
    // reads back as no WebDAV target): the clear password is never written.
    [[nodiscard]] JsonValue toJson() const;
    [[nodiscard]] JsonValue writeJson() const { return toJson(); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
