#pragma once

#include <QObject>
#include <QPointer>

namespace talv {

class OverlayLayer;

// Shows in one overlay layer what the application's operations ask for without a window of their
// own: the API client's coded error toasts (the loading overlay closes first, the toast comes
// after the next frame), the account code's toasts and its loading overlay.
class OverlayRequestsListener final : public QObject
{
    Q_OBJECT
public:
    explicit OverlayRequestsListener(OverlayLayer *layer);

private:
    QPointer<OverlayLayer> m_layer;
};

} // namespace talv
