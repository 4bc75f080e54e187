#include "screens/desktop/desktop_register_page.h"

#include "control/registration_flow.h"
#include "screens/desktop/desktop_round_button.h"
#include "service_api/api_client.h"
#include "service_api/auth_service.h"
#include "service_api/overlay_requests.h"
#include "service_api/register_controller.h"
#include "ui_kit/agreement_panel.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/card.h"
#include "ui_kit/countdown_trigger.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/field_box.h"
#include "ui_kit/image_view.h"
#include "ui_kit/place_centred.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/tap_filter.h"
#include "ui_kit/verify_code_button.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace talv {

// The page in design units: a card filling the 430 × 532 page area.
struct DesktopRegisterPage::Sizes
{
    static constexpr double backInset = 30;
    static constexpr double backIconWidth = 10;
    static constexpr double backGap = 6;
    static constexpr double backTextSize = 16;
    static constexpr QSizeF box{334, 48};
    static constexpr double fieldWidth = 280;
    static constexpr double codeFieldWidth = 200;
    static constexpr double columnTop = 76;
    static constexpr double boxGap = 20;
    static constexpr double buttonGap = 40;
    static constexpr QSizeF button{334, 48};
    static constexpr double buttonText = 18;
    static constexpr double agreementGap = 20;
    static constexpr double tickWidth = 14;
    static constexpr double agreementTextSize = 12;
    static constexpr double agreementGapInRow = 4;
};

DesktopRegisterPage::DesktopRegisterPage(RegisterController &controller,
                                         std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), m_controller(&controller), m_onBack(std::move(onBack)),
      m_flow(new RegistrationFlow(controller, ApiClient::instance(), this)),
      m_trigger(new CountdownTrigger(this)), m_card(new Card(this)), m_backRow(new QWidget(m_card)),
      m_email(new FieldBox({.icon = QStringLiteral("pc_register_email_icon.png"),
                            .hint = QStringLiteral("请输入邮箱"),
                            .box = Sizes::box,
                            .fieldWidth = Sizes::fieldWidth},
                           m_card)),
      m_code(new FieldBox({.icon = QStringLiteral("pc_register_verify_icon.png"),
                           .hint = QStringLiteral("请输入邮箱验证码"),
                           .box = Sizes::box,
                           .fieldWidth = Sizes::codeFieldWidth,
                           .hidden = true,
                           .maskCharacter = QChar(0x2022)},
                          m_card)),
      m_password(new FieldBox({.icon = QStringLiteral("pc_register_pwd_icon.png"),
                               .hint = QStringLiteral("请输入密码"),
                               .box = Sizes::box,
                               .fieldWidth = Sizes::fieldWidth,
                               .hidden = true,
                               .maskCharacter = QChar(0x2022)},
                              m_card)),
      m_repeat(new FieldBox({.icon = QStringLiteral("pc_register_pwd_icon.png"),
                             .hint = QStringLiteral("请再次确认密码"),
                             .box = Sizes::box,
                             .fieldWidth = Sizes::fieldWidth,
                             .hidden = true,
                             .maskCharacter = QChar(0x2022)},
                            m_card)),
      m_codeButton(
          new VerifyCodeButton(VerifyUIStyle::pcStyle, m_trigger, [this] { onSendCode(); })),
      m_registerButton(new DesktopRoundButton(
          QStringLiteral("注册"), {.box = Sizes::button, .textSize = Sizes::buttonText}, m_card)),
      m_agreementRow(new QWidget(m_card))
{
    setObjectName(QStringLiteral("DesktopRegisterPage"));
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&controller, &RegisterController::countdownTriggered, m_trigger,
            &CountdownTrigger::notify);

    auto *back = new QHBoxLayout(m_backRow);
    back->setContentsMargins(0, 0, 0, 0);
    back->addWidget(
        cachedImage(QStringLiteral("pc_login_back.png"), Sizes::backIconWidth, m_backRow));
    back->addWidget(new StyledText(
        QStringLiteral("返回"), {.color = Qt::white, .fontSize = Sizes::backTextSize}, m_backRow));
    m_backRow->setObjectName(QStringLiteral("registerBack"));
    TapFilter::attach(m_backRow, [this] {
        if (m_onBack)
            m_onBack();
    });

    m_email->field()->setObjectName(QStringLiteral("registerEmail"));
    m_code->field()->setObjectName(QStringLiteral("registerCode"));
    m_password->field()->setObjectName(QStringLiteral("registerPassword"));
    m_repeat->field()->setObjectName(QStringLiteral("registerRepeat"));
    m_codeButton->setObjectName(QStringLiteral("sendCodeButton"));
    m_code->addTrailing(m_codeButton);
    m_registerButton->setObjectName(QStringLiteral("registerButton"));

    // Every edit writes the field's whole text back.
    const auto bind = [this](FieldBox *box, void (RegisterController::*set)(const QString &)) {
        connect(box->field(), &QLineEdit::textEdited, this, [this, set](const QString &text) {
            if (m_controller)
                (m_controller.data()->*set)(text);
        });
    };
    bind(m_email, &RegisterController::setEmail);
    bind(m_code, &RegisterController::setEmailCode);
    bind(m_password, &RegisterController::setPassword);
    bind(m_repeat, &RegisterController::setRepeatPassword);
    connect(m_registerButton, &QAbstractButton::clicked, this, &DesktopRegisterPage::onRegister);

    auto *agreement = new QHBoxLayout(m_agreementRow);
    agreement->setContentsMargins(0, 0, 0, 0);
    agreement->addWidget(cachedImage(QStringLiteral("pc_register_selected_icon.png"),
                                     Sizes::tickWidth, m_agreementRow));
    agreement->addWidget(new StyledText(
        QStringLiteral("登录即同意"),
        {.color = AppPalette::dimmedText, .fontSize = Sizes::agreementTextSize}, m_agreementRow));
    auto *terms = new StyledText(
        QStringLiteral("《服务条款》"),
        {.color = AppPalette::loginAccent, .fontSize = Sizes::agreementTextSize}, m_agreementRow);
    terms->setObjectName(QStringLiteral("tosLink"));
    TapFilter::attach(terms, [] { openTermsOfService(AgreementPanel::Look::desktop()); });
    auto *privacy = new StyledText(
        QStringLiteral("《隐私政策》"),
        {.color = AppPalette::loginAccent, .fontSize = Sizes::agreementTextSize}, m_agreementRow);
    privacy->setObjectName(QStringLiteral("privacyLink"));
    TapFilter::attach(privacy, [] { openPrivacyPolicy(AgreementPanel::Look::desktop()); });
    agreement->addWidget(terms);
    agreement->addWidget(privacy);

    showValues();
}

void DesktopRegisterPage::showValues()
{
    if (!m_controller)
        return;
    const auto show = [](FieldBox *box, const QString &value) {
        if (box->field()->text() != value)
            box->field()->setText(value);
    };
    show(m_email, m_controller->email());
    show(m_code, m_controller->emailCode());
    show(m_password, m_controller->password());
    show(m_repeat, m_controller->repeatPassword());
}

void DesktopRegisterPage::onSendCode()
{
    m_flow->sendCode();
}

void DesktopRegisterPage::onRegister()
{
    const QPointer<DesktopRegisterPage> self(this);
    m_flow->registerAccount([self] {
        if (self && self->m_onBack)
            self->m_onBack();
    });
}

void DesktopRegisterPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void DesktopRegisterPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showValues();
}

void DesktopRegisterPage::layOut()
{
    const DesignScale s = DesignScale::of(this);
    m_card->setGeometry(rect());
    m_backRow->layout()->setSpacing(s.px(Sizes::backGap));
    m_backRow->setGeometry(s.px(Sizes::backInset), s.px(Sizes::backInset),
                           m_backRow->sizeHint().width(), m_backRow->sizeHint().height());
    m_agreementRow->layout()->setSpacing(s.px(Sizes::agreementGapInRow));

    int top = s.px(Sizes::columnTop);
    for (FieldBox *box : {m_email, m_code, m_password, m_repeat}) {
        placeCentred(box, top);
        top += box->height() + s.px(Sizes::boxGap);
    }
    top += s.px(Sizes::buttonGap - Sizes::boxGap);
    placeCentred(m_registerButton, top);
    top += m_registerButton->height() + s.px(Sizes::agreementGap);
    placeCentred(m_agreementRow, top);
}

} // namespace talv
