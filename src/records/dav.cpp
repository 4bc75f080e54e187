/*
 * Carries the WebDAV password across the border between memory, where it is clear, and the stored
 * form, where it is sealed.
 */
#include "records/dav.h"
#include "records/log_category.h"

#include "records/stored_secret.h"

#include <QDebug>

namespace talv {

std::optional<DAV> DAV::readStored(const QJsonObject &object)
{
    DAV dav = records::fromJson<DAV>(object);
    // Up to here the password member holds the sealed text as read; the opened one replaces it
    // below.
    std::optional<QString> password = openStoredSecret(dav.password);
    if (!password) {
        qCWarning(recordsLog).noquote()
            << "[DAV] the stored password cannot be read; the WebDAV target is dropped";
        return std::nullopt;
    }
    dav.password = std::move(*password);
    return dav;
}

DAV DAV::fromJson(const QJsonObject &object)
{
    // Errors for missing or wrong keys pass straight through; just the unopened password is turned
    // into an exception here.
    std::optional<DAV> dav = readStored(object);
    if (!dav)
        throw RecordError(RecordError::Kind::Format,
                          QStringLiteral("the stored password cannot be read"),
                          QStringLiteral("DAV.password"));
    return std::move(*dav);
}

JsonValue DAV::toJson() const
{
    // Sealing goes into a copy, so this record keeps its clear password.
    DAV stored = *this;
    std::optional<QString> sealed = sealSecretForStorage(password);
    if (!sealed)
        qCWarning(recordsLog).noquote()
            << "[DAV] the password cannot be protected; it is not stored";
    stored.password = sealed.value_or(QString());
    return records::toJson(stored);
}

} // namespace talv
