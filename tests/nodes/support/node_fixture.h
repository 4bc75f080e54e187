#pragma once

#include "base/timings.h"
#include "control/app_controller.h"
#include "control/global_state.h"
#include "core_bridge/core_interface.h"
#include "core_bridge/core_service.h"
#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/live_state.h"
#include "support/controller_stack.h"
#include "support/test_services.h"

#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace talv::test {

// The application controller over its four holders, acting through the stand-in core (our child,
// started with a script of the test's choice), with the preferences in a throw-away home folder.
class NodeFixture : public ::testing::Test, protected ControllerStack
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the stand-in core with `script` and makes the controller; false when the core did
    // not connect.
    bool startCore(const QJsonObject &script = {});

    // The requests the core received (method and the decoded data text), in order.
    [[nodiscard]] QList<QJsonObject> requests(const QString &method) const;
    // "group/node" of every changeProxy request, in order.
    [[nodiscard]] QStringList proxyChanges() const;
    // The names of every asyncTestDelay request, in order.
    [[nodiscard]] QStringList testedNames() const;

    static Group group(const QString &name, GroupType type, const QStringList &members,
                       const std::optional<QString> &now = std::nullopt,
                       const std::optional<QString> &testUrl = std::nullopt);

    QTemporaryDir dir;
    std::unique_ptr<FreshServices> services;
    Timings savedTimings;
};

} // namespace talv::test
