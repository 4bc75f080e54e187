#pragma once

#include "base/timings.h"
#include "service_api/api_result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace talv::test {

// Collects every line written to the debug output while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    [[nodiscard]] QStringList lines() const;
    [[nodiscard]] QString text() const { return lines().join(QLatin1Char('\n')); }
    [[nodiscard]] int count(const QString &part) const;
    void clear();
};

// Installs scaled durations for its lifetime.
class ScaledTimings
{
public:
    explicit ScaledTimings(double factor) : m_saved(timings())
    {
        timings() = Timings::scaled(factor);
    }
    ~ScaledTimings() { timings() = m_saved; }
    ScaledTimings(const ScaledTimings &) = delete;
    ScaledTimings &operator=(const ScaledTimings &) = delete;

private:
    Timings m_saved;
};

struct RsaKeyPair
{
    QByteArray privatePem; // PKCS#1 ("RSA PRIVATE KEY")
    QByteArray publicPem;  // SubjectPublicKeyInfo ("PUBLIC KEY")
};

// A fresh key pair made at run time.
RsaKeyPair makeRsaKeyPair(int bits = 2048);

// Starts a request through `start` and waits for its result (up to `timeoutMs`).
std::optional<ApiResult> waitForResult(const std::function<void(ApiCallback)> &start,
                                       int timeoutMs = 20000);

// The absolute path of the openssl command, or empty.
QString opensslProgram();
// Runs openssl with the arguments and standard input; its standard output, or none on failure.
std::optional<QByteArray> runOpenssl(const QStringList &arguments, const QByteArray &input = {});

} // namespace talv::test
