#pragma once

#include "platform/memory_secret_store.h"
#include "service_api/api_client.h"
#include "service_api/support/api_test_support.h"
#include "support/service_peer.h"
#include "support/test_services.h"

#include <QJsonObject>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace talv::test {

// The account tests' world: the service peer on loopback with one account, an API client on it
// with the account service attached, an in-memory secret store, preferences in a fresh home
// folder, scaled timings, and the toasts and log lines collected.
class AccountTest : public ::testing::Test
{
protected:
    static inline const QString kEmail = QStringLiteral("user@example.org");
    static inline const QString kPassword = QStringLiteral("pw-Secret-9");

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Configures the client on the peer and waits for its token step.
    bool configure();
    // Stores a token pair as a former login would have.
    void storeTokens(const QString &access, const std::optional<QString> &refresh);
    // Signs in through the service: the peer issues the tokens, the client carries them.
    QString signIn();

    [[nodiscard]] std::optional<QString> secret(const char *entry) const;
    [[nodiscard]] static std::optional<QString> preference(const char *key);
    // Every toast asked for (error report and account code), in order.
    [[nodiscard]] QStringList allToasts() const { return errorToasts + notices; }

    static inline ServicePeer *peer = nullptr;
    ScaledTimings scaled{0.1};
    LogCapture log;
    QTemporaryDir home;
    std::unique_ptr<FreshServices> services;
    MemorySecretStore *secrets = nullptr;
    std::unique_ptr<ApiClient> client;
    QStringList errorToasts; // from the API client's error report
    QStringList notices;     // plain toasts of the account code
    int loadingShown = 0;
    int loadingDismissed = 0;

private:
    QList<QMetaObject::Connection> m_connections;
};

} // namespace talv::test
