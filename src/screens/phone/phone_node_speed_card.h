#pragma once

#include "control/speed_figures.h"
#include "records/proxy.h"
#include "ui_kit/latency_look.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace talv {

class PhoneYellowButton;

// The node card of the phone home tab: the selected node with its flag (or "默认") and
// "切换节点", then three columns: the node's latency and the upload and download speeds, each a
// number and a unit on one baseline.
class PhoneNodeSpeedCard final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString nodeText READ nodeText)
    Q_PROPERTY(QString latencyText READ latencyText)
public:
    static constexpr double designHeight = 268;

    explicit PhoneNodeSpeedCard(std::function<void()> onSwitchNode, QWidget *parent = nullptr);

    void setNode(const std::optional<Proxy> &node);
    void setLatency(const LatencyLook &latency);
    void setSpeeds(const SpeedFigures &speeds);

    [[nodiscard]] QString nodeText() const;
    [[nodiscard]] QString flagCode() const;
    // Number and unit as shown ("120ms", "1.5s", "1kb/s").
    [[nodiscard]] QString latencyText() const { return m_latency.text(); }
    [[nodiscard]] QString uploadText() const;
    [[nodiscard]] QString downloadText() const;
    [[nodiscard]] PhoneYellowButton *switchButton() const { return m_switch; }

    // A speed as the card shows it: the value's whole part and the unit in lower case ("1.50"
    // and "KB/s" show as 1 kb/s).
    [[nodiscard]] static std::pair<QString, QString> speedParts(const QString &value,
                                                                const QString &unit);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units

    PhoneYellowButton *m_switch;
    std::optional<Proxy> m_node;
    LatencyLook m_latency = LatencyLook::of(0, LatencyLook::Form::phoneCard);
    SpeedFigures m_speeds;
};

} // namespace talv
