#pragma once

#include <QColor>
#include <QSizeF>
#include <QWidget>

#include <functional>

namespace talv {

class StyledText;

// The phone form's filled pill with a centred label (登录, 注册, 立即登录): a tap runs its step.
class PhonePill final : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        QSizeF box{}; // design units
        double textSize = 0;
        int textWeight = 700;
        QColor fill{};
        QColor text{};
    };

    PhonePill(const QString &label, const Look &look, std::function<void()> onTap,
              QWidget *parent = nullptr);

    [[nodiscard]] QString label() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    StyledText *m_label;
};

} // namespace talv
