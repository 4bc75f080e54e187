#include "screens/desktop/desktop_qr_expired_overlay.h"

#include "screens/desktop/desktop_round_button.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/image_view.h"
#include "ui_kit/styled_text.h"

#include <QPainter>
#include <QVBoxLayout>

namespace talv {

// Design units.
struct DesktopQrExpiredOverlay::Sizes
{
    static constexpr double iconWidth = 32;
    static constexpr double gap = 10;
    static constexpr double textSize = 14;
    static constexpr QSizeF button{92, 36};
    static constexpr double buttonText = 14;
};

DesktopQrExpiredOverlay::DesktopQrExpiredOverlay(std::function<void()> onRefresh, QWidget *parent)
    : QWidget(parent),
      m_refresh(new DesktopRoundButton(
          QStringLiteral("刷新重试"), {.box = Sizes::button, .textSize = Sizes::buttonText}, this)),
      m_message(new StyledText(QStringLiteral("二维码已失效"),
                               {.color = Qt::white, .fontSize = Sizes::textSize}, this))
{
    setObjectName(QStringLiteral("qrExpiredOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_refresh->setObjectName(QStringLiteral("qrRefreshButton"));
    connect(m_refresh, &QAbstractButton::clicked, this, [onRefresh = std::move(onRefresh)] {
        if (onRefresh)
            onRefresh();
    });
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(cachedImage(QStringLiteral("pc_qr_refresh.png"), Sizes::iconWidth, this), 0,
                      Qt::AlignHCenter);
    m_message->setObjectName(QStringLiteral("qrOverlayMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    column->addWidget(m_message, 0, Qt::AlignHCenter);
    column->addWidget(m_refresh, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

QString DesktopQrExpiredOverlay::message() const
{
    return m_message->text();
}

void DesktopQrExpiredOverlay::setMessage(const QString &message)
{
    m_message->setText(message);
}

void DesktopQrExpiredOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0xB3));
}

void DesktopQrExpiredOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const DesignScale s = DesignScale::of(this);
    layout()->setSpacing(s.px(Sizes::gap));
    layout()->setContentsMargins(0, 0, 0, 0);
}

} // namespace talv
