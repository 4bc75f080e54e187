#pragma once

#include "control/speed_figures.h"
#include "ui_kit/latency_look.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace talv {

class ConnectionSession;
class DesktopConnectButton;
class DesktopDropdown;
class DesktopPlanCard;
class NodeController;

// The first tab of the desktop main frame: the connect button, the node in use with the link to
// the node list, the mode box, latency, upload and download speed, and the plan card. It lives as
// long as the frame, so the connect button keeps its look while other tabs are shown.
class DesktopHomePage final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QRect switchLinkRect READ switchLinkRect)
    Q_PROPERTY(QString currentNodeText READ currentNodeText)
    Q_PROPERTY(QString latencyText READ latencyText)
public:
    // `showProxyTab` is what the 切换 link does.
    explicit DesktopHomePage(std::function<void()> showProxyTab, QWidget *parent = nullptr);
    ~DesktopHomePage() override;

    void onStart();
    void onStop();
    void onModeChanged(int index);
    void loadPlan();
    // The speeds of the newest traffic sample of the controller in use; zero without one.
    [[nodiscard]] static SpeedFigures readSpeeds();

    [[nodiscard]] DesktopConnectButton *connectButton() const { return m_button; }
    [[nodiscard]] DesktopDropdown *modeDropdown() const { return m_dropdown; }
    [[nodiscard]] DesktopPlanCard *planCard() const { return m_planCard; }
    [[nodiscard]] const SpeedFigures &speeds() const { return m_speeds; }
    // The 切换 link in the page's coordinates.
    [[nodiscard]] QRect switchLinkRect() const;
    // The node name the pill shows.
    [[nodiscard]] QString currentNodeText() const;
    // The 网络延迟 figure as shown ("45ms", "超时").
    [[nodiscard]] QString latencyText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Sizes; // design units
    struct PillGeometry;
    [[nodiscard]] PillGeometry pillGeometry() const;
    [[nodiscard]] QRectF statusCardRect() const;
    [[nodiscard]] LatencyLook latencyLook() const;
    void layOut();
    // The connect button shows the session's status.
    void showSessionStatus();

    std::function<void()> m_showProxyTab;
    QPointer<NodeController> m_nodes;
    QPointer<ConnectionSession> m_session;
    DesktopConnectButton *m_button;
    DesktopDropdown *m_dropdown;
    DesktopPlanCard *m_planCard;
    SpeedFigures m_speeds;
};

} // namespace talv
