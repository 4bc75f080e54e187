/*
 * Lays a tappable back icon and a centred title into one row, whose places are recomputed from the
 * design scale on a resize.
 */
#include "screens/phone/phone_title_bar.h"

#include "ui_kit/app_image.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/image_view.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/tap_filter.h"

#include <QVBoxLayout>

namespace talv {

PhoneTitleBar::PhoneTitleBar(const QString &title, QWidget *parent)
    : QWidget(parent), m_back(new QWidget(this)),
      m_title(new StyledText(
          title,
          appTextStyle(
              {.color = QColor(0x1B, 0x1F, 0x29), .fontSize = titleSize, .fontWeight = 500}),
          this))
{
    m_back->setObjectName(QStringLiteral("backButton"));
    auto *icon =
        new ImageView(AppImage::asset(QStringLiteral("images/proxy/back.png")), iconWidth, m_back);
    auto *layout = new QVBoxLayout(m_back);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(icon, 0, Qt::AlignCenter);
    TapFilter::attach(m_back, [this] { emit backPressed(); });
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setAlignment(Qt::AlignCenter);
}

QSize PhoneTitleBar::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return {s.px(750), s.px(barHeight)};
}

void PhoneTitleBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const DesignScale s = DesignScale::of(this);
    // The icon's own box starts at the margin; the touch area is centred on it.
    const int touch = s.px(touchSide);
    const int iconLeft = s.px(sideMargin);
    // Half of what the touch area has over the icon goes to each side: at one pixel per unit its
    // left edge is 32 - (40 - 24) / 2 = 24, which leaves the icon at 32.
    m_back->setGeometry(iconLeft - (touch - s.px(iconWidth)) / 2, (height() - touch) / 2, touch,
                        touch);
    // The same space is kept free on both sides, so the title is centred on the page and not on
    // the room beside the icon: 32 + 24 = 56 each.
    const int side = s.px(sideMargin + iconWidth);
    m_title->setGeometry(side, 0, width() - 2 * side, height());
}

} // namespace talv
