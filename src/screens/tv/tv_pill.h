#pragma once

#include "ui_kit/app_text_style.h"

#include <QBrush>
#include <QWidget>

namespace talv {

// A rounded pill of design size with a centred text: the body of the television's filled
// buttons (登录, 刷新重试). Its fill and text style change with the button's state.
class TvPill final : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        // A horizontal gradient from `fill` to `fillEnd`, or plain `fill` when `fillEnd` is unset.
        QColor fill{};
        std::optional<QColor> fillEnd{};
        double opacity = 1.0;
        AppTextStyle text{}; // size in design units
    };

    TvPill(const QString &text, QSizeF designSize, double designRadius, const Look &look,
           QWidget *parent = nullptr);

    void setLook(const Look &look);
    [[nodiscard]] const Look &look() const { return m_look; }
    [[nodiscard]] const QString &text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QSizeF m_designSize;
    double m_designRadius;
    Look m_look;
};

} // namespace talv
