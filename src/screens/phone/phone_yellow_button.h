#pragma once

#include <QWidget>

#include <functional>

namespace talv {

// The small yellow pill of the phone cards ("切换节点", "立即购买"): a label centred on the gold
// fill, 136 x 54 design units; a tap runs its step.
class PhoneYellowButton final : public QWidget
{
    Q_OBJECT
public:
    PhoneYellowButton(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    [[nodiscard]] const QString &label() const { return m_label; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
};

} // namespace talv
