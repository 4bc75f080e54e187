#include "screens/tv/tv_qr_login_panel.h"

#include "screens/tv/tv_qr_expired_overlay.h"
#include "screens/tv/tv_qr_success_overlay.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/card.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/image_view.h"
#include "ui_kit/qr_code_view.h"
#include "ui_kit/styled_text.h"

namespace talv {

namespace panelSize {
// Design units of the 640-wide half.
constexpr double insetSide = 48;
constexpr double insetTop = 40;
constexpr double logoWidth = 220;
constexpr double logoGap = 55;
constexpr double titleSize = 36;
constexpr double titleGap = 8;
constexpr double hintSize = 20;
constexpr double hintGap = 28;
constexpr double boxSide = 324;
constexpr double boxRadius = 12;
constexpr double boxGap = 28;
} // namespace panelSize

TvQrLoginPanel::TvQrLoginPanel(std::function<void()> onRefresh, QWidget *parent)
    : QWidget(parent),
      m_logo(new ImageView(AppImage::asset(QStringLiteral("images/tv/tv_home_logo.png")),
                           panelSize::logoWidth, this)),
      m_title(new StyledText(
          QStringLiteral("扫码登录"),
          {.color = Qt::white, .fontSize = panelSize::titleSize, .fontWeight = 700}, this)),
      m_hint(new StyledText(
          QStringLiteral("可使用app扫一扫登录"),
          {.color = AppPalette::dimmedText, .fontSize = panelSize::hintSize, .fontWeight = 300},
          this)),
      m_box(new Card({.fill = Qt::white, .radius = panelSize::boxRadius}, this)),
      m_code(new QrCodeView(QString(), panelSize::boxSide, m_box)),
      m_expired(new TvQrExpiredOverlay(std::move(onRefresh), m_box)),
      m_success(new TvQrSuccessOverlay(m_box)),
      m_minutes(new StyledText(
          QString(),
          {.color = AppPalette::dimmedText, .fontSize = panelSize::hintSize, .fontWeight = 300},
          this))
{
    setObjectName(QStringLiteral("TvQrLoginPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_box->setObjectName(QStringLiteral("qrBox"));
    m_code->setObjectName(QStringLiteral("qrCode"));
    m_minutes->setObjectName(QStringLiteral("qrMinutesLine"));
    setState(State{});
}

void TvQrLoginPanel::setState(const State &state)
{
    m_code->setText(state.payload);
    // A failed request for a code reads as such, with the same way out as an expired one.
    m_expired->setMessage(state.failed && !state.expired ? QStringLiteral("二维码获取失败，请重试")
                                                         : QStringLiteral("二维码已失效"));
    m_expired->setVisible(!state.confirmed && (state.expired || state.failed));
    m_success->setVisible(state.confirmed);
    // Under either veil the code is not drawn: the darkened white square alone carries the veil's
    // text, and a code that no longer counts cannot be scanned.
    m_code->setVisible(!state.expired && !state.failed && !state.confirmed);
    m_minutes->setText(QStringLiteral("二维码") + QString::number(state.minutes) +
                       QStringLiteral("分钟内有效"));
    layOut();
}

void TvQrLoginPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void TvQrLoginPanel::layOut()
{
    const DesignScale s = DesignScale::of(this);
    const QSize logo = m_logo->sizeHint();
    int top = s.px(panelSize::insetTop);
    m_logo->setGeometry(s.px(panelSize::insetSide), top, logo.width(), logo.height());
    top += logo.height() + s.px(panelSize::logoGap);
    const auto centreLine = [&](StyledText *text) {
        const QSize size = text->sizeHint();
        text->setGeometry((width() - size.width()) / 2, top, size.width(), size.height());
        top += size.height();
    };
    centreLine(m_title);
    top += s.px(panelSize::titleGap);
    centreLine(m_hint);
    top += s.px(panelSize::hintGap);
    const int side = s.px(panelSize::boxSide);
    m_box->setGeometry((width() - side) / 2, top, side, side);
    for (QWidget *layer : {static_cast<QWidget *>(m_code), static_cast<QWidget *>(m_expired),
                           static_cast<QWidget *>(m_success)})
        layer->setGeometry(0, 0, side, side);
    top += side + s.px(panelSize::boxGap);
    centreLine(m_minutes);
}

} // namespace talv
