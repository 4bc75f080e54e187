#pragma once

#include "records/json_value.h"
#include "service_api/http_headers.h"

#include <QByteArray>
#include <QString>

namespace talv {

// Keeps tokens, passwords, verification and device codes and subscription links out of log lines.

// True for a JSON or query key whose value is a secret.
bool isSecretKey(const QString &key);
// True for a header whose value is a secret ("Authorization").
bool isSecretHeader(const QByteArray &name);

// The value with every secret key's value replaced by the mask, at any depth.
JsonValue maskJson(const JsonValue &value);
// A URL or path with the values of secret query keys masked.
QString maskUrl(const QString &url);
// A text body: JSON text is masked as JSON (and written compactly); other text gets its
// "key=value" pairs of secret keys masked.
QString maskText(const QString &text);
// Header value as it may be logged.
QByteArray maskHeader(const QByteArray &name, const QByteArray &value);
HttpHeaders maskHeaders(const HttpHeaders &headers);

} // namespace talv
