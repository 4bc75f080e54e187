#pragma once

// What the Qt Test programs of the signed-out screens stand on: the service peer holding one
// account behind the process's API client, fresh services in a home folder of their own, an empty
// asset folder, quick QR and toast timings, the toasts asked for, and a shown window whose overlay
// layer serves what the screens ask of it.

#include "base/timings.h"
#include "service_api/api_client.h"
#include "service_api/error_toasts.h"
#include "service_api/overlay_requests.h"
#include "support/service_peer.h"
#include "support/test_services.h"
#include "ui_kit/app_image.h"
#include "ui_kit/asset_texts.h"
#include "ui_kit/overlay_layer.h"
#include "ui_kit/overlay_requests_listener.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <memory>

namespace talv::test {

// Test objects derive from it after QObject. Each step fails the test through Qt Test where
// something does not come up: init() returns when QTest::currentTestFailed() says so.
struct LoginScreenStack
{
    // In initTestCase(): the peer started, and the timings to come back to.
    void startPeer()
    {
        peer = new ServicePeer;
        QVERIFY(peer->isRunning());
        saved = timings();
    }

    // In cleanupTestCase().
    void stopPeer()
    {
        delete peer;
        peer = nullptr;
        timings() = saved;
    }

    // The first half of init(): quick QR and toast timings, the peer reset with the one account
    // `email` signs in to with `password`, fresh services in a new home folder, a new empty asset
    // folder, and the API client on the peer.
    void setUpServices(const QString &email, const QString &password)
    {
        timings() = saved;
        timings().qrPollInterval = std::chrono::milliseconds(100);
        timings().qrConfirmedDelay = std::chrono::milliseconds(400);
        timings().toastDuration = std::chrono::milliseconds(50);

        peer->reset();
        peer->account({{"email", email}, {"passwd", password}});
        home = std::make_unique<QTemporaryDir>();
        assets = std::make_unique<QTemporaryDir>();
        services = std::make_unique<FreshServices>(home->path());
        AppImage::setAssetRoot(assets->path() + QLatin1Char('/'));
        AssetTexts::forget();

        bool configured = false;
        ApiClient::instance().clearToken();
        QVERIFY(ApiClient::instance().configure(peer->apiBaseUrl(), [&] { configured = true; }));
        QVERIFY(QTest::qWaitFor([&] { return configured; }, 10000));
    }

    // The second half of init(): the toasts recorded from now on, and an active window of `size`
    // laid out top to bottom, with the overlay layer on it.
    void openWindow(QSize size)
    {
        toasts.clear();
        connections.append(QObject::connect(&OverlayRequests::instance(),
                                            &OverlayRequests::toastRequested, &receiver,
                                            [this](const QString &text) { toasts.append(text); }));
        connections.append(QObject::connect(&ErrorToasts::instance(), &ErrorToasts::toastRequested,
                                            &receiver,
                                            [this](const QString &text) { toasts.append(text); }));

        window = new QWidget;
        window->resize(size);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layer = new OverlayLayer(window);
        new OverlayRequestsListener(layer);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    // The first half of cleanup(): the test's connections cut and the window gone.
    void closeWindow()
    {
        for (const auto &connection : std::as_const(connections))
            QObject::disconnect(connection);
        connections.clear();
        delete window;
        window = nullptr;
        layer = nullptr;
    }

    // The second half of cleanup(): once the replies and deferred deletions of the test have run
    // out, its services dropped.
    void dropServices()
    {
        QTest::qWait(20);
        services.reset();
    }

    template <class T> T *find(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }

    // The device code a login QR code carries.
    static QString deviceCodeOf(const QString &qrContent)
    {
        return QJsonDocument::fromJson(qrContent.toUtf8())
            .object()
            .value(QStringLiteral("deviceCode"))
            .toString();
    }

    // The phone confirms the code `qrContent` with the phone's `token` through the service, as the
    // phone client does: the service's answer.
    QJsonObject confirmOnPhone(const QString &qrContent, const QString &token) const
    {
        return peer->request("POST", kApi + QStringLiteral("/qr_login/verify"),
                             QJsonDocument(QJsonObject{{"device_code", deviceCodeOf(qrContent)},
                                                       {"jwt_token", token}})
                                 .toJson(QJsonDocument::Compact));
    }

    // The requests the peer received at `path` of the API.
    QList<QJsonObject> requests(const QString &path) const { return peer->journalFor(kApi + path); }

    // Where the peer serves the API.
    static inline const QString kApi = QStringLiteral("/api/v1");

    ServicePeer *peer = nullptr;
    Timings saved;
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<QTemporaryDir> assets;
    std::unique_ptr<FreshServices> services;
    QWidget *window = nullptr;
    OverlayLayer *layer = nullptr;
    QObject receiver;
    QStringList toasts;
    // Connections cut before the window goes: the toasts', and any a test adds.
    QList<QMetaObject::Connection> connections;
};

} // namespace talv::test
