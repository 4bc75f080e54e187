#pragma once

#include <QString>
#include <QUrl>

namespace talv {

// True for a host that names this machine's loopback interface ("localhost", 127.0.0.0/8, ::1).
bool isLoopbackHost(const QString &host);

// The rule for every address the client talks to on its own: https with a host, or plain http
// only when the host is a loopback address.
bool isSecureOrLoopbackUrl(const QUrl &url);
bool isSecureOrLoopbackUrl(const QString &url);

// True when both addresses have the same scheme, host and port (a missing port counts as the
// scheme's default).
bool isSameOrigin(const QUrl &a, const QUrl &b);

// A redirect is followed only to an address that passes the rule above and never from https down
// to plain http.
bool isRedirectAllowed(const QUrl &from, const QUrl &to);

} // namespace talv
