#pragma once

#include "platform/system_proxy_backend.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace talv::test {

// Stands in for the operating system's proxy setting, which tests must not change. Every
// backend made from one SimulatedSystem sees the same setting, as two runs of the client on one
// machine would.
struct SimulatedSystem
{
    // The setting itself: "direct", the user's own proxy ("corp.example:3128"), or ours
    // ("127.0.0.1:7790").
    std::string proxy = "direct";
    std::vector<std::string> bypass;

    // Faults to inject.
    bool refuseRead = false;
    bool refuseWrite = false;

    // Journal of the backend calls: "save", "apply 7790 a,b", "restore corp.example:3128".
    QStringList calls;
    // Whether the marker file existed at each apply.
    QString markerFile;
    QList<bool> markerAtApply;
};

class SimulatedSystemProxy final : public SystemProxyBackend
{
public:
    explicit SimulatedSystemProxy(std::shared_ptr<SimulatedSystem> system);

    [[nodiscard]] std::string name() const override { return "simulated"; }
    [[nodiscard]] std::optional<std::string> save() override;
    [[nodiscard]] bool apply(std::uint16_t port, const std::vector<std::string> &bypass) override;
    [[nodiscard]] std::optional<bool> pointsAt(std::uint16_t port) override;
    [[nodiscard]] bool restore(const std::string &saved) override;

private:
    std::shared_ptr<SimulatedSystem> m_system;
};

} // namespace talv::test
