/*
 * Shows a loading overlay and runs the update check with a callback that closes it.
 */
#include "ui_kit/check_for_updates.h"

#include "control/account_flows.h"
#include "ui_kit/overlay_layer.h"

#include <QPointer>

namespace talv {

void checkForUpdates()
{
    // The callback may outlive the layer; the pointer then reads null.
    QPointer<OverlayLayer> layer = OverlayLayer::current();
    if (layer)
        layer->showLoading(QStringLiteral("正在检查新版本"));
    runUpdateCheck([layer] {
        if (layer)
            layer->closeLoading();
    });
}

} // namespace talv
