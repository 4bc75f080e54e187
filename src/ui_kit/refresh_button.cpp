#include "ui_kit/refresh_button.h"

#include "base/timings.h"

#include <QVariantAnimation>

namespace talv {

RefreshButton::RefreshButton(std::function<void()> onTap, const Options &options, QWidget *parent)
    : PillButton(QStringLiteral("刷新"),
                 AppImage::asset(QStringLiteral("images/tv/tv_proxy_refresh_icon.png")),
                 std::move(onTap), options, parent)
{
    setObjectName(QStringLiteral("RefreshButton"));
    m_turn = new QVariantAnimation(this);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(1.0);
    connect(m_turn, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &turns) { setIconTransform(turns.toDouble() * 360.0, 1.0); });
    connect(m_turn, &QVariantAnimation::finished, this, [this] {
        setIconTransform(0, 1.0);
        m_busy = false;
        runTap();
    });
}

void RefreshButton::onPressed()
{
    if (m_busy)
        return;
    m_busy = true;
    m_turn->setDuration(int(timings().refreshTurn.count()));
    m_turn->start();
}

} // namespace talv
