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

} // namespace talv
