/*
 * Keeps a proxy setting in memory: save() hands out the current value under a prefix, apply()
 * replaces it with a loopback address, and restore() strips the prefix and puts the value back.
 * save(), apply() and restore() enter the journal before a refusal is considered, so refused calls
 * appear there too; pointsAt() leaves no entry.
 */
#include "simulated_system_proxy.h"

#include <QFileInfo>

namespace talv::test {

namespace {

constexpr std::string_view savedPrefix = "simulated:";

std::string joined(const std::vector<std::string> &entries)
{
    std::string out;
    for (const std::string &entry : entries)
        out += (out.empty() ? "" : ",") + entry;
    return out;
}

} // namespace

SimulatedSystemProxy::SimulatedSystemProxy(std::shared_ptr<SimulatedSystem> system)
    : m_system(std::move(system))
{
}

std::optional<std::string> SimulatedSystemProxy::save()
{
    m_system->calls.append(QStringLiteral("save"));
    if (m_system->refuseRead)
        return std::nullopt;
    return std::string(savedPrefix) + m_system->proxy;
}

bool SimulatedSystemProxy::apply(std::uint16_t port, const std::vector<std::string> &bypass)
{
    m_system->calls.append(
        QStringLiteral("apply %1 %2").arg(port).arg(QString::fromStdString(joined(bypass))));
    // Sampled before the setting changes, so it shows whether the marker already existed while the
    // old proxy still stood.
    if (!m_system->markerFile.isEmpty())
        m_system->markerAtApply.append(QFileInfo::exists(m_system->markerFile));
    if (m_system->refuseWrite)
        return false;
    m_system->proxy = "127.0.0.1:" + std::to_string(port);
    m_system->bypass = bypass;
    return true;
}

std::optional<bool> SimulatedSystemProxy::pointsAt(std::uint16_t port)
{
    if (m_system->refuseRead)
        return std::nullopt;
    return m_system->proxy == "127.0.0.1:" + std::to_string(port);
}

bool SimulatedSystemProxy::restore(const std::string &saved)
{
    // "simulated:direct" gives "direct"; text without the prefix is journalled whole and then
    // refused.
    const bool ours = saved.rfind(savedPrefix, 0) == 0;
    const std::string proxy = ours ? saved.substr(savedPrefix.size()) : saved;
    m_system->calls.append(QStringLiteral("restore ") + QString::fromStdString(proxy));
    if (m_system->refuseWrite || !ours)
        return false;
    m_system->proxy = proxy;
    m_system->bypass.clear();
    return true;
}

} // namespace talv::test
