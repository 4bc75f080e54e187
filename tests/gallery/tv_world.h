#pragma once

// The signed-in world behind the television shots, made once for the gallery's run: the service
// peer with an account on a plan and its subscription, the stand-in core answering the node groups
// and latencies of that subscription, and the application controller over the core. The screens
// fetch everything themselves, as they do in the program.

#include "support/service_peer.h"

#include <QStringList>

class QWidget;

namespace talv {
class OverlayLayer;
} // namespace talv

namespace talv::gallery {

// The service peer of the television shots; the process's API client talks to it.
test::ServicePeer &tvServicePeer();

class TvWorld
{
public:
    // Made at first use.
    static TvWorld &instance();

    // The nodes of the subscription, by region: 东亚, 北美, 欧洲; none in 其他.
    static QStringList nodeNames();

    // Puts the world's controllers in force (the application controller and a fresh set of
    // screen controllers), with the connection stopped and region `region` chosen.
    void enter(int region = 0);
    // An overlay layer in `window`, as the application's root has.
    static OverlayLayer *layerIn(QWidget *window);
    // Waits until a page made since `enter` has fetched the plan and the subscription, the nodes
    // are sorted and their latencies measured, and the loading overlay is gone.
    void settle();
    // Waits until the connection that a press started reports connected.
    static void waitUntilConnected();

private:
    TvWorld();
    struct Parts;
    Parts *m_parts;
};

} // namespace talv::gallery
