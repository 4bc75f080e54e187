#pragma once

#include "ui_kit/app_text_style.h"

#include <QWidget>

namespace talv {

// One line of text drawn in the application's text style, its font size and weight given in
// design units, so it follows the window's scale. A text wider than the widget is cut with "…".
class StyledText final : public QWidget
{
    Q_OBJECT
public:
    StyledText(const QString &text, const AppTextStyle &designStyle, QWidget *parent = nullptr);

    void setText(const QString &text);
    [[nodiscard]] const QString &text() const { return m_text; }
    void setAlignment(Qt::Alignment alignment);
    void setStyle(const AppTextStyle &designStyle);

    // The font at the current scale.
    [[nodiscard]] QFont scaledFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    AppTextStyle m_style;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace talv
