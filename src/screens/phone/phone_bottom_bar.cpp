#include "screens/phone/phone_bottom_bar.h"

#include "ui_kit/app_image.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/tap_filter.h"

#include <QPainter>

namespace talv {

struct PhoneBottomBar::Sizes
{
    static constexpr double icon = 48;
    static constexpr double iconTop = 30;
    static constexpr double label = 22;
    static constexpr double labelGap = 8;
};

namespace {

struct BarItem
{
    const char *label;
    const char *icon;
    const char *selectedIcon;
};

const BarItem barItems[] = {
    {"首页", "images/home/tab_home_gray.png", "images/home/tab_home_blue.png"},
    {"代理", "images/home/tab_net_gray.png", "images/home/tab_net_blue.png"},
    {"工具", "images/home/tab_set_gray.png", "images/home/tab_set_blue.png"},
};

const QColor barSelectedText(0x2F, 0x6B, 0xFF);
const QColor barOtherText(0x9A, 0xA1, 0xAE);

} // namespace

PhoneBottomBar::PhoneBottomBar(std::function<void(int index)> onTap, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PhoneBottomBar"));
    for (int i = 0; i < 3; ++i) {
        m_items[i] = new QWidget(this);
        m_items[i]->setObjectName(QStringLiteral("phoneTab%1").arg(i));
        TapFilter::attach(m_items[i], [onTap, i] {
            if (onTap)
                onTap(i);
        });
    }
}

QString PhoneBottomBar::labelOf(int index)
{
    return index >= 0 && index < 3 ? QString::fromUtf8(barItems[index].label) : QString();
}

void PhoneBottomBar::setSelected(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    update();
}

QSize PhoneBottomBar::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return {s.px(750), s.px(designHeight)};
}

QRect PhoneBottomBar::itemRect(int index) const
{
    const double w = width() / 3.0;
    return QRectF(w * index, 0, w, height()).toRect();
}

void PhoneBottomBar::resizeEvent(QResizeEvent *)
{
    for (int i = 0; i < 3; ++i)
        m_items[i]->setGeometry(itemRect(i));
}

void PhoneBottomBar::paintEvent(QPaintEvent *)
{
    const DesignScale s = DesignScale::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRectF(0, 0, width(), std::max(1.0, s(1))), QColor(0xEE, 0xEF, 0xF2));
    for (int i = 0; i < 3; ++i) {
        const bool on = i == m_selected;
        const QRectF item = itemRect(i);
        const AppImage icon =
            AppImage::asset(QString::fromLatin1(on ? barItems[i].selectedIcon : barItems[i].icon));
        const QSizeF iconSize = icon.sizeAt(s(Sizes::icon));
        const QPointF iconAt(item.center().x() - iconSize.width() / 2, s(Sizes::iconTop));
        if (!iconSize.isEmpty())
            p.drawPixmap(QRectF(iconAt, iconSize), icon.pixmap(s(Sizes::icon), devicePixelRatioF()),
                         QRectF());
        appTextStyle({.color = on ? barSelectedText : barOtherText,
                      .fontSize = s(Sizes::label),
                      .fontWeight = 700})
            .applyTo(p);
        const double labelTop = s(Sizes::iconTop + Sizes::icon + Sizes::labelGap);
        p.drawText(QRectF(item.left(), labelTop, item.width(), s(Sizes::label) * 1.6),
                   Qt::AlignHCenter | Qt::AlignTop, labelOf(i));
    }
}

} // namespace talv
