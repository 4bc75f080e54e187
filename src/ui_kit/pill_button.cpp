#include "ui_kit/pill_button.h"

#include "ui_kit/app_palette.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/focus_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace talv {

// What the pill shows; a press with the left button on it presses the button.
class PillFace final : public QWidget
{
public:
    explicit PillFace(PillButton *button) : m_button(button)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        const DesignScale s = DesignScale::of(this);
        const QSizeF box = m_button->m_options.box.value_or(QSizeF(116, 44));
        return {s.px(box.width()), s.px(box.height())};
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_button->press();
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

    void paintEvent(QPaintEvent *) override
    {
        const DesignScale s = DesignScale::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setPen(Qt::NoPen);
        const PillButton::Options &o = m_button->m_options;
        if (!o.iconOnly) {
            painter.setBrush(AppPalette::pillFill);
            const qreal radius = qMin(s(100), height() / 2.0);
            painter.drawRoundedRect(rect(), radius, radius);
        }

        AppTextStyle style =
            o.textStyle.value_or(appTextStyle({.color = AppPalette::dimmedText, .fontSize = 20}));
        style.fontSize = s(style.fontSize.value_or(20));
        style.applyTo(painter);
        const double textWidth =
            o.iconOnly ? 0 : painter.fontMetrics().horizontalAdvance(m_button->m_label);
        const double iconWidth = s(o.iconSize.value_or(20));
        const AppImage icon = o.icon.value_or(m_button->m_icon);
        const QSizeF iconSize = icon.sizeAt(iconWidth);
        const double gap = iconSize.isEmpty() || o.iconOnly ? 0 : s(5);
        const double rowWidth = iconSize.width() + gap + textWidth;
        double x = (width() - rowWidth) / 2;
        if (!iconSize.isEmpty()) {
            const double scale = m_button->m_iconScale;
            const QPixmap pixmap = icon.pixmap(iconWidth * qMax(1.0, scale), devicePixelRatioF());
            painter.save();
            painter.translate(x + iconSize.width() / 2, height() / 2.0);
            painter.rotate(m_button->m_iconTurn);
            painter.scale(scale, scale);
            painter.drawPixmap(
                QRectF(QPointF(-iconSize.width() / 2, -iconSize.height() / 2), iconSize), pixmap,
                pixmap.rect());
            painter.restore();
        }
        if (o.iconOnly)
            return;
        x += iconSize.width() + gap;
        painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         m_button->m_label);
    }

private:
    PillButton *m_button;
};

PillButton::PillButton(const QString &label, const AppImage &defaultIcon,
                       std::function<void()> onTap, const Options &options, QWidget *parent)
    : QWidget(parent), m_label(label), m_icon(defaultIcon), m_options(options),
      m_onTap(std::move(onTap))
{
    m_face = new PillFace(this);
    m_focus = new FocusButton(
        m_face, [this](QKeyEvent *) { onPressed(); },
        {.borderRadius = 100, .spacing = QMarginsF(), .autofocus = false}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_focus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PillButton::runTap()
{
    if (m_onTap)
        m_onTap();
}

void PillButton::setIconTransform(double turnDegrees, double scale)
{
    m_iconTurn = turnDegrees;
    m_iconScale = scale;
    m_face->update();
}

} // namespace talv
