#pragma once

#include <QSizeF>
#include <QWidget>

#include <functional>

namespace talv {

// The yellow pill of the phone form: a label centred on the gold fill; a tap runs its step. The
// cards' small one ("切换节点", "立即购买") by default, or the size its look gives (登录, 注册,
// 立即登录).
class PhoneYellowButton final : public QWidget
{
    Q_OBJECT
public:
    // Design units.
    struct Look
    {
        QSizeF box{136, 54};
        double textSize = 24;
        int textWeight = 500;
    };

    PhoneYellowButton(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
    PhoneYellowButton(const QString &label, const Look &look, std::function<void()> onTap,
                      QWidget *parent = nullptr);

    void setLabel(const QString &label);
    [[nodiscard]] const QString &label() const { return m_label; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    Look m_look;
};

} // namespace talv
