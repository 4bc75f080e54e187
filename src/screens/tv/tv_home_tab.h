#pragma once

#include "control/plan_figures.h"
#include "control/speed_figures.h"
#include "records/enums.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace talv {

class Card;
class ConnectionSession;
class FocusButton;
class ImageView;
class NodeController;
class ProgressBar;
class StyledText;
class TvConnectRing;

// The first tab of the television main page: the connect card, the two mode options, the node in
// use with "切换节点", the download speed and the plan. Every control is a focus button; the
// connect card shows the connection as it is, whoever started it.
class TvHomeTab final : public QWidget
{
    Q_OBJECT
public:
    // `onSwitchNode` is what "切换节点" does.
    explicit TvHomeTab(std::function<void()> onSwitchNode, QWidget *parent = nullptr);
    ~TvHomeTab() override;

    void setPlan(const PlanFigures &plan);

    [[nodiscard]] FocusButton *connectCard() const { return m_connect; }
    [[nodiscard]] FocusButton *modeOption(int index) const { return m_modes[index]; }
    [[nodiscard]] FocusButton *switchNodeButton() const { return m_switchNode; }
    // What the connect card says now ("一键加速", "连接中...", "断开连接").
    [[nodiscard]] QString connectLabel() const;
    [[nodiscard]] TvConnectRing *connectRing() const { return m_ring; }
    [[nodiscard]] SDConnectStatus shownStatus() const { return m_status; }
    [[nodiscard]] QString nodeText() const;
    [[nodiscard]] QString downloadText() const;
    [[nodiscard]] QString planText() const;
    // The mode option shown selected; -1 for none.
    [[nodiscard]] int shownMode() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units
    void toggleConnection();
    void selectMode(int index);
    void showStatus(SDConnectStatus status);
    void showNodes();
    void showSpeeds(const SpeedFigures &speeds);
    void layOut();

    std::function<void()> m_onSwitchNode;
    QPointer<NodeController> m_nodes;
    QPointer<ConnectionSession> m_session;
    SDConnectStatus m_status = SDConnectStatus::wait;

    FocusButton *m_connect;
    TvConnectRing *m_ring;
    Card *m_modeCard;
    StyledText *m_modeTitle;
    Card *m_modeOptions[2];
    StyledText *m_modeTexts[2];
    FocusButton *m_modes[2];
    Card *m_nodeCard;
    StyledText *m_nodeTitle;
    FocusButton *m_switchNode;
    ImageView *m_flag;
    StyledText *m_nodeName;
    ImageView *m_speedIcon;
    StyledText *m_speedLabel;
    StyledText *m_speedValue;
    StyledText *m_speedUnit;
    Card *m_planCard;
    StyledText *m_planTitle;
    ImageView *m_planIcon;
    StyledText *m_planName;
    ImageView *m_planDivider;
    StyledText *m_expire;
    ProgressBar *m_usage;
    StyledText *m_usageText;
};

} // namespace talv
