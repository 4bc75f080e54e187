#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace talv {

class ImageView;
class NodeController;
class PhoneConnectButton;
class PhoneModeSwitch;
class PhoneNodeSpeedCard;
class PhonePlanCard;

// The first tab of the phone main page, a page scrolled by dragging: the logo with the scan
// button, the mode switch, the connect button, the node card with latency and speeds, and the
// plan card. It shows the mode, node and connection in use, whichever screen chose them.
class PhoneHomeTab final : public QWidget
{
    Q_OBJECT
public:
    // `onSwitchNode` is what "切换节点" does.
    explicit PhoneHomeTab(std::function<void()> onSwitchNode, QWidget *parent = nullptr);
    ~PhoneHomeTab() override;

    [[nodiscard]] QScrollArea *scrollArea() const { return m_scroll; }
    [[nodiscard]] ImageView *scanButton() const { return m_scan; }
    [[nodiscard]] PhoneModeSwitch *modeSwitch() const { return m_mode; }
    [[nodiscard]] PhoneConnectButton *connectButton() const { return m_connect; }
    [[nodiscard]] PhoneNodeSpeedCard *nodeCard() const { return m_nodeCard; }
    [[nodiscard]] PhonePlanCard *planCard() const { return m_planCard; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units
    void selectMode(int index);
    void showNodes();
    void layOut();

    QPointer<NodeController> m_nodes;
    QScrollArea *m_scroll;
    QWidget *m_content;
    ImageView *m_background;
    ImageView *m_logo;
    ImageView *m_scan;
    PhoneModeSwitch *m_mode;
    PhoneConnectButton *m_connect;
    PhoneNodeSpeedCard *m_nodeCard;
    PhonePlanCard *m_planCard;
};

} // namespace talv
