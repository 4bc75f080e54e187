#include "screens/desktop/desktop_login_form.h"
#include "ui_kit/log_category.h"

#include "base/timings.h"
#include "control/controller_registry.h"
#include "control/login_controllers.h"
#include "screens/desktop/desktop_qr_expired_overlay.h"
#include "screens/desktop/desktop_qr_success_overlay.h"
#include "screens/desktop/desktop_round_button.h"
#include "service_api/api_client.h"
#include "service_api/login_controller.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/card.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/field_box.h"
#include "ui_kit/image_view.h"
#include "ui_kit/place_centred.h"
#include "ui_kit/qr_code_view.h"
#include "ui_kit/qr_login_state.h"
#include "ui_kit/screen_events.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/tap_filter.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>

namespace talv {

// The form in design units, inside its 430 × 532 page area.
struct DesktopLoginForm::Sizes
{
    static constexpr QSizeF page{430, 532};
    static constexpr double logoWidth = 240;
    static constexpr double cardTop = 113;
    static constexpr QSizeF card{430, 414};
    static constexpr double cornerWidth = 68;
    static constexpr double titleTop = 40;
    static constexpr double titleSize = 24;
    // Account card, from the card's top.
    static constexpr double emailTop = 100;
    static constexpr double passwordTop = 168;
    static constexpr double buttonTop = 256;
    static constexpr double registerRowTop = 332;
    static constexpr double rowTextSize = 14;
    static constexpr QSizeF fieldBox{334, 48};
    static constexpr QSizeF button{334, 48};
    static constexpr double buttonText = 18;
    // QR card, from the card's top.
    static constexpr double qrHintTop = 84;
    static constexpr double qrBoxTop = 120;
    static constexpr double qrSide = 200;
    static constexpr double qrMinutesTop = 340;
    static constexpr double dimTextSize = 14;
};

DesktopLoginForm::DesktopLoginForm(std::function<void()> onRegisterTap, QWidget *parent)
    : QWidget(parent), m_onRegisterTap(std::move(onRegisterTap)),
      m_logo(cachedImage(QStringLiteral("pc_logo_title.png"), Sizes::logoWidth, this)),
      m_accountCard(new Card(this)), m_qrCard(new Card(this)),
      m_corner(cachedImage(QStringLiteral("pc_right_qrcode.png"), Sizes::cornerWidth, this))
{
    setObjectName(QStringLiteral("DesktopLoginForm"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_accountCard->setObjectName(QStringLiteral("accountCard"));
    m_qrCard->setObjectName(QStringLiteral("qrCard"));
    m_corner->setObjectName(QStringLiteral("loginModeToggle"));
    m_corner->setFallback(ImageView::Fallback::switcher);
    TapFilter::attach(m_corner, [this] { toggleLoginMode(); });

    // The registered login controller (the application root keeps one for the whole run).
    m_controller = &registeredLoginController(ApiClient::instance());

    buildAccountCard();
    buildQrCard();

    m_qr = new QrLoginState(m_controller, this);
    connect(m_qr, &QrLoginState::changed, this, &DesktopLoginForm::applyState);
    connect(m_controller, &LoginController::changed, this, &DesktopLoginForm::showController);
    showController();
    applyState();
}

void DesktopLoginForm::buildAccountCard()
{
    m_accountTitle = new StyledText(
        QStringLiteral("登录账号"),
        {.color = Qt::white, .fontSize = Sizes::titleSize, .fontWeight = 500}, m_accountCard);

    m_email = new FieldBox({.icon = QStringLiteral("pc_login_touxiang.png"),
                            .hint = QStringLiteral("请输入邮箱"),
                            .box = Sizes::fieldBox,
                            .clearable = true,
                            .focusBorder = true},
                           m_accountCard);
    m_email->setObjectName(QStringLiteral("emailBox"));
    m_email->field()->setObjectName(QStringLiteral("emailField"));
    m_email->clearImage()->setObjectName(QStringLiteral("emailClear"));
    m_email->field()->setText(m_controller->email());

    m_password = new FieldBox({.icon = QStringLiteral("pc_login_suo.png"),
                               .hint = QStringLiteral("请输入密码"),
                               .box = Sizes::fieldBox,
                               .hidden = true,
                               .maskCharacter = QLatin1Char('*'),
                               .clearable = true,
                               .focusBorder = true},
                              m_accountCard);
    m_password->setObjectName(QStringLiteral("passwordBox"));
    m_password->field()->setObjectName(QStringLiteral("passwordField"));
    m_password->clearImage()->setObjectName(QStringLiteral("passwordClear"));
    m_password->field()->setText(m_controller->password());

    connect(m_email->field(), &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_controller)
            m_controller->setEmail(text);
    });
    connect(m_password->field(), &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_controller)
            m_controller->setPassword(text);
    });
    connect(m_email, &FieldBox::clearTapped, this, [this] {
        m_email->field()->clear();
        if (m_controller)
            m_controller->setEmail(QString());
    });
    connect(m_password, &FieldBox::clearTapped, this, [this] {
        m_password->field()->clear();
        if (m_controller)
            m_controller->setPassword(QString());
    });
    connect(m_email, &FieldBox::focusChanged, this, [](bool focused) {
        qCDebug(uiLog).noquote() << QStringLiteral("email的textfield获取焦点的状态：") +
                                        (focused ? QStringLiteral("true")
                                                 : QStringLiteral("false"));
    });

    m_loginButton = new DesktopRoundButton(QStringLiteral("登录"),
                                           {.box = Sizes::button, .textSize = Sizes::buttonText},
                                           m_accountCard);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    connect(m_loginButton, &QAbstractButton::clicked, this, [this] {
        // What the user sees (toasts, the loading overlay, the home screen) comes from the
        // controller; a rejection leaves the form as it is.
        if (m_controller)
            m_controller->login([] {});
    });

    m_registerRow = new QWidget(m_accountCard);
    auto *row = new QHBoxLayout(m_registerRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new StyledText(QStringLiteral("还没有账号，"),
                                  {.color = AppPalette::dimmedText, .fontSize = Sizes::rowTextSize},
                                  m_registerRow));
    auto *link = new StyledText(QStringLiteral("立即注册"),
                                {.color = AppPalette::loginAccent, .fontSize = Sizes::rowTextSize},
                                m_registerRow);
    link->setObjectName(QStringLiteral("registerLink"));
    TapFilter::attach(link, [this] {
        if (m_onRegisterTap)
            m_onRegisterTap();
    });
    row->addWidget(link);
}

void DesktopLoginForm::buildQrCard()
{
    m_qrTitle = new StyledText(
        QStringLiteral("扫码登录"),
        {.color = Qt::white, .fontSize = Sizes::titleSize, .fontWeight = 500}, m_qrCard);
    m_qrHint =
        new StyledText(QStringLiteral("可使用TALVERO扫一扫登录"),
                       {.color = AppPalette::dimmedText, .fontSize = Sizes::dimTextSize}, m_qrCard);
    m_qrBox = new Card({.fill = Qt::white, .radius = 0}, m_qrCard);
    m_qrBox->setObjectName(QStringLiteral("qrBox"));
    m_qrCode = new QrCodeView(QString(), Sizes::qrSide, m_qrBox);
    m_qrCode->setObjectName(QStringLiteral("qrCode"));
    m_expiredOverlay = new DesktopQrExpiredOverlay([this] { refreshQrCode(); }, m_qrBox);
    m_successOverlay = new DesktopQrSuccessOverlay(m_qrBox);
    m_qrMinutes = new StyledText(
        QString(), {.color = AppPalette::dimmedText, .fontSize = Sizes::dimTextSize}, m_qrCard);
    m_qrMinutes->setObjectName(QStringLiteral("qrMinutesLine"));
}

void DesktopLoginForm::showController()
{
    if (!m_controller)
        return;
    m_qrCode->setText(m_controller->qrContent());
    if (m_qrFailed != m_controller->qrFailed()) {
        m_qrFailed = m_controller->qrFailed();
        applyState();
    }
    m_qrMinutes->setText(QStringLiteral("二维码") + QString::number(m_controller->qrMinutes()) +
                         QStringLiteral("分钟内有效"));
    layOut();
}

void DesktopLoginForm::toggleLoginMode()
{
    m_showAccountForm = !m_showAccountForm;
    applyState();
}

bool DesktopLoginForm::qrExpired() const
{
    return m_qr->expired();
}

bool DesktopLoginForm::qrConfirmed() const
{
    return m_qr->confirmed();
}

void DesktopLoginForm::showQrExpired()
{
    m_qr->showExpired();
}

void DesktopLoginForm::showQrConfirmed()
{
    m_qr->showConfirmed();
}

void DesktopLoginForm::refreshQrCode()
{
    m_qr->refresh();
}

void DesktopLoginForm::applyState()
{
    m_accountCard->setVisible(m_showAccountForm);
    m_qrCard->setVisible(!m_showAccountForm);
    m_corner->setImage(AppImage::cached(m_showAccountForm
                                            ? QStringLiteral("pc_right_qrcode.png")
                                            : QStringLiteral("pc_right_computer.png")));
    // A code that could not be had is covered like an expired one, with its own message.
    m_expiredOverlay->setMessage(m_qrFailed && !m_qr->expired() ? QStringLiteral("二维码获取失败")
                                                                : QStringLiteral("二维码已失效"));
    m_expiredOverlay->setVisible(m_qr->expired() || m_qrFailed);
    m_successOverlay->setVisible(m_qr->confirmed());
    // Under either overlay the code is not drawn: the darkened white square alone carries the
    // overlay's text, and a code that no longer counts cannot be scanned.
    m_qrCode->setVisible(!m_qr->expired() && !m_qrFailed && !m_qr->confirmed());
    m_corner->raise();
    layOut();
}

void DesktopLoginForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void DesktopLoginForm::layOut()
{
    const DesignScale s = DesignScale::of(this);
    placeCentred(m_logo, 0);
    const QRect card(0, s.px(Sizes::cardTop), s.px(Sizes::card.width()),
                     s.px(Sizes::card.height()));
    m_accountCard->setGeometry(card);
    m_qrCard->setGeometry(card);
    const QSize corner = m_corner->sizeHint();
    m_corner->setGeometry(card.right() + 1 - corner.width(), card.top(), corner.width(),
                          corner.height());

    placeCentred(m_accountTitle, s.px(Sizes::titleTop));
    placeCentred(m_email, s.px(Sizes::emailTop));
    placeCentred(m_password, s.px(Sizes::passwordTop));
    placeCentred(m_loginButton, s.px(Sizes::buttonTop));
    placeCentred(m_registerRow, s.px(Sizes::registerRowTop));

    placeCentred(m_qrTitle, s.px(Sizes::titleTop));
    placeCentred(m_qrHint, s.px(Sizes::qrHintTop));
    const int side = s.px(Sizes::qrSide);
    m_qrBox->setGeometry((card.width() - side) / 2, s.px(Sizes::qrBoxTop), side, side);
    for (QWidget *layer :
         {static_cast<QWidget *>(m_qrCode), static_cast<QWidget *>(m_expiredOverlay),
          static_cast<QWidget *>(m_successOverlay)})
        layer->setGeometry(0, 0, side, side);
    placeCentred(m_qrMinutes, s.px(Sizes::qrMinutesTop));
}

} // namespace talv
