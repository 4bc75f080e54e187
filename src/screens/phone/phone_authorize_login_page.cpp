#include "screens/phone/phone_authorize_login_page.h"

#include "control/controller_registry.h"
#include "screens/phone/phone_pill_button.h"
#include "screens/phone/phone_title_bar.h"
#include "service_api/login_controller.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/image_view.h"
#include "ui_kit/log_category.h"
#include "ui_kit/screen_events.h"

#include <QScrollArea>

#include <algorithm>

namespace talv {

namespace authorizeSize {
// Design units of the phone's 750 × 1082.
constexpr double width = 750;
constexpr double logoWidth = 400;
constexpr double gapAboveLogo = 377;
constexpr double gapAboveButtons = 340;
constexpr double gapBetweenButtons = 42;
constexpr double bottomMargin = 40;
} // namespace authorizeSize

PhoneAuthorizeLoginPage::PhoneAuthorizeLoginPage(std::optional<QString> deviceCode, QWidget *parent)
    : QWidget(parent), m_deviceCode(std::move(deviceCode)), m_scroll(new QScrollArea(this)),
      m_column(new QWidget),
      m_topImage(new ImageView(AppImage::asset(QStringLiteral("images/login/login_top_img.png")),
                               authorizeSize::width, m_column)),
      m_titleBar(new PhoneTitleBar(QStringLiteral("授权登录"), m_column)),
      m_logo(new ImageView(AppImage::asset(QStringLiteral("images/home/shouquan_logo.png")),
                           authorizeSize::logoWidth, m_column)),
      m_confirm(new PhonePillButton(QStringLiteral("授权登录"), {.fill = AppPalette::loginAccent},
                                    m_column)),
      m_cancel(
          new PhonePillButton(QStringLiteral("取消授权"), {.fill = QColor(0xF8F8F8)}, m_column))
{
    setObjectName(QStringLiteral("PhoneAuthorizeLoginPage"));
    setWindowTitle(QStringLiteral("PhoneAuthorizeLoginPage"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    m_confirm->setObjectName(QStringLiteral("authorizeButton"));
    m_cancel->setObjectName(QStringLiteral("cancelAuthorizeButton"));

    // The whole page scrolls when the window is too short for its column.
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_column);
    // The area gives its widget a filled ground; the page's own shows through instead.
    m_column->setAutoFillBackground(false);
    m_titleBar->raise();

    connect(m_titleBar, &PhoneTitleBar::backPressed, this, &PhoneAuthorizeLoginPage::cancel);
    connect(m_cancel, &QAbstractButton::clicked, this, &PhoneAuthorizeLoginPage::cancel);
    connect(m_confirm, &QAbstractButton::clicked, this, &PhoneAuthorizeLoginPage::confirm);
}

void PhoneAuthorizeLoginPage::confirm()
{
    if (auto *login = ControllerRegistry::instance().find<LoginController>())
        login->confirmQrLogin(m_deviceCode);
    else
        qCWarning(uiLog) << "[Phone] no login controller to confirm the QR login with";
    ScreenEvents::instance().closePage(this);
    emit authorized();
}

void PhoneAuthorizeLoginPage::cancel()
{
    ScreenEvents::instance().closePage(this);
}

void PhoneAuthorizeLoginPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
    const DesignScale s = DesignScale::of(this);
    // The area has no frame and no bars: its viewport is as wide as itself.
    const int width = this->width();
    m_topImage->setGeometry(0, 0, width, m_topImage->sizeHint().height());
    const int bar = s.px(PhoneTitleBar::barHeight);
    m_titleBar->setGeometry(0, 0, width, bar);
    int y = bar + s.px(authorizeSize::gapAboveLogo);
    const auto place = [&](QWidget *widget, int gapAfter) {
        const QSize hint = widget->sizeHint();
        widget->setGeometry((width - hint.width()) / 2, y, hint.width(), hint.height());
        y += hint.height() + gapAfter;
    };
    place(m_logo, s.px(authorizeSize::gapAboveButtons));
    place(m_confirm, s.px(authorizeSize::gapBetweenButtons));
    place(m_cancel, s.px(authorizeSize::bottomMargin));
    m_column->resize(width, std::max(y, height()));
}

} // namespace talv
