#pragma once

#include <QAbstractButton>
#include <QSizeF>

namespace talv {

// A button with fully rounded ends and a centred label, its box and text size in design units.
// `filled`: the yellow gradient with dark text; `outlined`: a white outline with white text.
class DesktopRoundButton final : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Look { filled, outlined };

    struct Options
    {
        QSizeF box{334, 48};
        double textSize = 16;
        Look look = Look::filled;
    };

    DesktopRoundButton(const QString &text, const Options &options, QWidget *parent = nullptr);

    [[nodiscard]] Look look() const { return m_options.look; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Options m_options;
};

} // namespace talv
