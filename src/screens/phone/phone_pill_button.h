#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QSizeF>

namespace talv {

// A text button of the phone pages: a rounded box of one colour with its text centred, sized
// in design units.
class PhonePillButton final : public QAbstractButton
{
    Q_OBJECT
public:
    struct Options
    {
        QSizeF box{614, 108};
        double radius = 28;
        QColor fill;
        QColor textColor{0x1B, 0x1F, 0x29};
        double fontSize = 32;
        int fontWeight = 500;
    };

    PhonePillButton(const QString &text, const Options &options, QWidget *parent = nullptr);

    [[nodiscard]] const Options &options() const { return m_options; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Options m_options;
};

} // namespace talv
