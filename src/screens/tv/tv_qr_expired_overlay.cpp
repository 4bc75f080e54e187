#include "screens/tv/tv_qr_expired_overlay.h"

#include "screens/tv/tv_pill.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/image_view.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/tap_filter.h"

#include <QPainter>

namespace talv {

namespace expiredSize {
constexpr double pictureWidth = 62;
constexpr double pictureGap = 20;
constexpr double messageSize = 26;
constexpr double messageGap = 16;
constexpr QSizeF pill{112, 44};
constexpr double pillRadius = 100;
constexpr double pillText = 18;
} // namespace expiredSize

TvQrExpiredOverlay::TvQrExpiredOverlay(std::function<void()> onRefresh, QWidget *parent)
    : QWidget(parent),
      m_picture(new ImageView(AppImage::asset(QStringLiteral("images/tv/tv_qr_refresh.png")),
                              expiredSize::pictureWidth, this)),
      m_message(new StyledText(
          QStringLiteral("二维码已失效"),
          {.color = Qt::white, .fontSize = expiredSize::messageSize, .fontWeight = 400}, this))
{
    setObjectName(QStringLiteral("qrExpiredOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_message->setObjectName(QStringLiteral("qrExpiredMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    auto *body = new TvPill(
        QStringLiteral("刷新重试"), expiredSize::pill, expiredSize::pillRadius,
        {.fill = AppPalette::goldStart,
         .fillEnd = AppPalette::goldEnd,
         .text = {.color = Qt::black, .fontSize = expiredSize::pillText, .fontWeight = 400}});
    auto refresh = std::make_shared<std::function<void()>>(std::move(onRefresh));
    TapFilter::attach(body, [refresh] {
        if (*refresh)
            (*refresh)();
    });
    m_refresh = new FocusButton(
        body,
        [refresh](QKeyEvent *) {
            if (*refresh)
                (*refresh)();
        },
        {.borderRadius = expiredSize::pillRadius}, this);
    m_refresh->setObjectName(QStringLiteral("qrRefreshButton"));
}

void TvQrExpiredOverlay::setMessage(const QString &message)
{
    m_message->setText(message);
    layOut();
}

QString TvQrExpiredOverlay::message() const
{
    return m_message->text();
}

void TvQrExpiredOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0xB3));
}

void TvQrExpiredOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void TvQrExpiredOverlay::layOut()
{
    const DesignScale s = DesignScale::of(this);
    const QSize picture = m_picture->sizeHint();
    const QSize message(width(), m_message->sizeHint().height());
    const QSize button = m_refresh->sizeHint();
    const int total = picture.height() + s.px(expiredSize::pictureGap) + message.height() +
                      s.px(expiredSize::messageGap) + button.height();
    int top = (height() - total) / 2;
    m_picture->setGeometry((width() - picture.width()) / 2, top, picture.width(), picture.height());
    top += picture.height() + s.px(expiredSize::pictureGap);
    m_message->setGeometry(0, top, message.width(), message.height());
    top += message.height() + s.px(expiredSize::messageGap);
    m_refresh->setGeometry((width() - button.width()) / 2, top, button.width(), button.height());
}

} // namespace talv
