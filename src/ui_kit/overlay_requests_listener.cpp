#include "ui_kit/overlay_requests_listener.h"

#include "service_api/error_toasts.h"
#include "service_api/overlay_requests.h"
#include "ui_kit/overlay_layer.h"

#include <QTimer>

namespace talv {

OverlayRequestsListener::OverlayRequestsListener(OverlayLayer *layer)
    : QObject(layer), m_layer(layer)
{
    connect(&ErrorToasts::instance(), &ErrorToasts::toastRequested, this,
            [this](const QString &text) {
                if (!m_layer)
                    return;
                m_layer->closeLoading();
                OverlayLayer *layer = m_layer.data();
                QTimer::singleShot(0, layer, [layer, text] { layer->showToast(text); });
            });
    OverlayRequests &requests = OverlayRequests::instance();
    connect(&requests, &OverlayRequests::toastRequested, this, [this](const QString &text) {
        if (m_layer)
            m_layer->showToast(text);
    });
    connect(&requests, &OverlayRequests::loadingRequested, this,
            [this](const QString &text, std::chrono::milliseconds maxDuration) {
                if (m_layer)
                    m_layer->showLoading(text, maxDuration);
            });
    connect(&requests, &OverlayRequests::loadingDismissed, this, [this] {
        if (m_layer)
            m_layer->closeLoading();
    });
}

} // namespace talv
