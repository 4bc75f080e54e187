#include "screens/desktop/desktop_setting_row.h"

#include "ui_kit/app_palette.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/image_view.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/tap_filter.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace talv {

// The row in design units.
struct DesktopSettingRow::Sizes
{
    static constexpr QSizeF box{402, 40};
    static constexpr double radius = 8;
    static constexpr double padding = 14;
    static constexpr double iconWidth = 20;
    static constexpr double gap = 10;
    static constexpr double titleSize = 14;
    static constexpr double valueSize = 12;
    static constexpr double arrowWidth = 14;
};

namespace {

const QColor outline(0xFF, 0xFF, 0xFF, 0x33);

} // namespace

DesktopSettingRow::DesktopSettingRow(const QString &icon, const QString &title,
                                     const std::optional<QString> &value,
                                     std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      m_title(new StyledText(title, {.color = Qt::white, .fontSize = Sizes::titleSize}, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->addWidget(cachedImage(icon, Sizes::iconWidth, this));
    row->addWidget(m_title);
    row->addStretch(1);
    if (value) {
        m_value = new StyledText(
            *value, {.color = AppPalette::dimmedText, .fontSize = Sizes::valueSize}, this);
        m_value->setObjectName(QStringLiteral("rowValue"));
        row->addWidget(m_value);
    }
    row->addWidget(cachedImage(QStringLiteral("pc_setting_next.png"), Sizes::arrowWidth, this));
    TapFilter::attach(this, std::move(onTap));
}

QString DesktopSettingRow::title() const
{
    return m_title->text();
}

std::optional<QString> DesktopSettingRow::value() const
{
    if (!m_value)
        return std::nullopt;
    return m_value->text();
}

void DesktopSettingRow::setValue(const QString &value)
{
    if (m_value)
        m_value->setText(value);
}

QSize DesktopSettingRow::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return QSize(s.px(Sizes::box.width()), s.px(Sizes::box.height()));
}

void DesktopSettingRow::paintEvent(QPaintEvent *)
{
    const DesignScale s = DesignScale::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(outline, 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s(Sizes::radius),
                            s(Sizes::radius));
}

void DesktopSettingRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const DesignScale s = DesignScale::of(this);
    layout()->setContentsMargins(s.px(Sizes::padding), 0, s.px(Sizes::padding), 0);
    layout()->setSpacing(s.px(Sizes::gap));
}

} // namespace talv
