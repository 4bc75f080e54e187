#pragma once

// What the screen tests of the forms on the real controllers stand on: the service peer behind
// the process's API client, fresh services in a home folder of their own, the user-interface
// services that record, scaled timings, the toasts asked for, and the stand-in core behind the
// application controller once a test starts it.

#include "base/timings.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "control/ui_services.h"
#include "nodes/node_controller.h"
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/error_toasts.h"
#include "service_api/overlay_requests.h"
#include "support/controller_stack.h"
#include "support/screen_helpers.h"
#include "support/service_peer.h"
#include "support/test_services.h"
#include "ui_kit/design_scale.h"

#include <QSizeF>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace talv::test {

// Test fixtures derive from it beside testing::Test; their suite starts and stops the peer.
struct ScreenTestStack : ControllerStack
{
    static void startPeer() { peer = new ServicePeer; }
    static void stopPeer()
    {
        delete peer;
        peer = nullptr;
    }

    // Scaled timings, the peer as it started, fresh services, the recording user-interface
    // services (or `screenUi` where the test answers for the screens itself), the form's design
    // size and the API client on the peer.
    void setUpScreens(QSizeF designSize, std::shared_ptr<UiServices> screenUi = nullptr)
    {
        ASSERT_TRUE(peer->isRunning());
        saved = timings();
        timings() = Timings::scaled(0.05);
        peer->reset();
        services = std::make_unique<FreshServices>(home.path());
        UiServices::install(screenUi ? std::move(screenUi) : ui);
        DesignScale::setDesignSize(designSize);
        bool configured = false;
        ASSERT_TRUE(
            ApiClient::instance().configure(peer->apiBaseUrl(), [&] { configured = true; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return configured; }, 10000));
    }

    // Once the test's widgets are gone: the controllers, the core and the services dropped.
    void tearDownScreens()
    {
        ControllerRegistry::instance().clearForTesting();
        GlobalState::instance().setAppController(nullptr);
        dropController();
        // Let replies and deferred deletions of this test run out before the next one.
        QTest::qWait(20);
        services.reset();
        timings() = saved;
    }

    // The toasts asked for, from now on.
    void recordToasts()
    {
        QObject::connect(&OverlayRequests::instance(), &OverlayRequests::toastRequested, &receiver,
                         [this](const QString &text) { toasts.append(text); });
    }

    // The toasts of failed requests too, from now on.
    void recordErrorToasts()
    {
        QObject::connect(&ErrorToasts::instance(), &ErrorToasts::toastRequested, &receiver,
                         [this](const QString &text) { toasts.append(text); });
    }

    // The controller over the stand-in core, connected and in use.
    void startCore()
    {
        buildController();
        ASSERT_TRUE(QTest::qWaitFor([&] { return core->service().isConnected(); }, 15000));
        GlobalState::instance().setAppController(controller.get());
        recordToasts();
    }

    static void planOfClass(int planClass)
    {
        VpnPackageInfo info;
        info.planClass = planClass;
        AccountState::instance().setVpnPackageInfo(info);
    }

    // The nodes of the main group read through the node controller, as after a profile import.
    NodeController &nodesOf(const QStringList &names)
    {
        NodeController &nodes = ControllerRegistry::instance().put<NodeController>([] {
            return std::make_unique<NodeController>(GlobalState::instance(), ApiClient::instance());
        });
        Group group;
        group.name = NodeController::mainGroupName();
        for (const QString &name : names)
            group.all.append(shadowsocksNode(name));
        appState.setGroups({group});
        bool done = false;
        nodes.reloadNodes([&](const Result<> &) { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        return nodes;
    }

    static inline ServicePeer *peer = nullptr;
    Timings saved;
    QTemporaryDir home;
    std::unique_ptr<FreshServices> services;
    std::shared_ptr<RecordingUi> ui = std::make_shared<RecordingUi>();
    QObject receiver;
    QStringList toasts;
};

} // namespace talv::test
