#pragma once

#include <QObject>

namespace talv {

class ApiClient;
class NodeController;

// The switch between the smart (rule) and the global mode as every form and the tray run it: the
// core moved to the mode with the node the screens show as selected, the tray's menu rebuilt, the
// toast, and the API client pointed at the base URL that goes with the mode. A switch that cannot
// happen (no node selected) changes nothing and says nothing. UI thread only.
class ModeSwitch final : public QObject
{
    Q_OBJECT
public:
    // Acts on `nodes` and configures `api` (the process's API client when null); both must
    // outlive it.
    explicit ModeSwitch(NodeController &nodes, ApiClient *api = nullptr, QObject *parent = nullptr);

    // Index 0 the smart mode, 1 the global mode; any other index does nothing. Picking the mode
    // already in use runs the same steps again. True when the mode was switched.
    bool select(int index);

signals:
    // After a switch that happened, with its index.
    void switched(int index);

private:
    NodeController &m_nodes;
    ApiClient *m_api;
};

} // namespace talv
