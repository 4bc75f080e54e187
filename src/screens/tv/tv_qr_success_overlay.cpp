#include "screens/tv/tv_qr_success_overlay.h"

#include "ui_kit/design_scale.h"
#include "ui_kit/image_view.h"
#include "ui_kit/styled_text.h"

#include <QPainter>

namespace talv {

namespace successSize {
constexpr double pictureWidth = 62;
constexpr double pictureGap = 20;
constexpr double messageSize = 26;
} // namespace successSize

TvQrSuccessOverlay::TvQrSuccessOverlay(QWidget *parent)
    : QWidget(parent),
      m_picture(new ImageView(AppImage::asset(QStringLiteral("images/tv/tv_scan_success.png")),
                              successSize::pictureWidth, this)),
      m_message(new StyledText(
          QStringLiteral("扫码成功"),
          {.color = Qt::white, .fontSize = successSize::messageSize, .fontWeight = 400}, this))
{
    setObjectName(QStringLiteral("qrSuccessOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_message->setAlignment(Qt::AlignCenter);
}

void TvQrSuccessOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0xB3));
}

void TvQrSuccessOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const DesignScale s = DesignScale::of(this);
    const QSize picture = m_picture->sizeHint();
    const int line = m_message->sizeHint().height();
    int top = (height() - picture.height() - s.px(successSize::pictureGap) - line) / 2;
    m_picture->setGeometry((width() - picture.width()) / 2, top, picture.width(), picture.height());
    top += picture.height() + s.px(successSize::pictureGap);
    m_message->setGeometry(0, top, width(), line);
}

} // namespace talv
