/*
 * Builds the registration inputs, the code button, the register button and the agreement line, and
 * joins them to a controller and a flow. Typed text goes from each input straight into the
 * controller, and the inputs are filled back from it at construction and on every show. Both
 * buttons start work in the flow, which uses the same controller; a finished registration comes
 * back through a callback. Positions are computed by hand on a resize, and their sum becomes the
 * form's minimum height.
 */
#include "screens/phone/phone_register_form.h"

#include "control/registration_flow.h"
#include "screens/phone/phone_document_page.h"
#include "screens/phone/phone_yellow_button.h"
#include "service_api/api_client.h"
#include "service_api/register_controller.h"
#include "ui_kit/app_image.h"
#include "ui_kit/countdown_trigger.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/field_box.h"
#include "ui_kit/image_view.h"
#include "ui_kit/place_centred.h"
#include "ui_kit/screen_events.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/tap_filter.h"
#include "ui_kit/verify_code_button.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace talv {

struct PhoneRegisterForm::Sizes
{
    static constexpr double top = 60;
    static constexpr QSizeF box{614, 108};
    static constexpr double codeFieldWidth = 300;
    static constexpr double boxGap = 40;
    static constexpr double buttonGap = 80;
    static constexpr double buttonText = 34;
    static constexpr double agreementGap = 40;
    static constexpr double agreementIcon = 28;
    static constexpr double agreementText = 24;
    static constexpr double agreementSpacing = 8;
    static constexpr double bottom = 60;
};

namespace {

FieldBox *registerBox(const QString &icon, const QString &hint, bool hidden,
                      std::optional<double> fieldWidth = {})
{
    // Sizes is private to the form, so this free function cannot name it: 614 by 108 repeats
    // Sizes::box, and both must change together if the register button is to keep the size of the
    // inputs. The box has no parent yet; the constructor gives it one.
    return new FieldBox({.icon = icon,
                         .hint = hint,
                         .box = {614, 108},
                         .fieldWidth = fieldWidth,
                         .hidden = hidden,
                         .maskCharacter = QChar(0x2022),
                         .look = FieldBox::Look::phone()});
}

} // namespace

// Members are initialised in the order the header declares them, so m_trigger must stay declared
// before m_codeButton, which takes the pointer.
PhoneRegisterForm::PhoneRegisterForm(RegisterController &controller,
                                     std::function<void()> onRegistered, QWidget *parent)
    : QWidget(parent), m_controller(&controller), m_onRegistered(std::move(onRegistered)),
      m_flow(new RegistrationFlow(controller, ApiClient::instance(), this)),
      m_trigger(new CountdownTrigger(this)),
      m_email(registerBox(QStringLiteral("images/login/login_username.png"),
                          QStringLiteral("请输入邮箱"), false)),
      m_code(registerBox(QStringLiteral("images/login/register_code.png"),
                         QStringLiteral("请输入邮箱验证码"), true, Sizes::codeFieldWidth)),
      m_password(registerBox(QStringLiteral("images/login/login_password.png"),
                             QStringLiteral("请输入密码"), true)),
      m_repeat(registerBox(QStringLiteral("images/login/login_password.png"),
                           QStringLiteral("请再次确认密码"), true)),
      m_codeButton(new VerifyCodeButton(VerifyUIStyle::mobileStyle, m_trigger,
                                        [this] { m_flow->sendCode(); })),
      m_register(new PhoneYellowButton(
          QStringLiteral("注册"),
          {.box = Sizes::box, .textSize = Sizes::buttonText, .textWeight = 700},
          [this] {
              // The form may be deleted before the flow calls back. The guarded pointer is then
              // null and the callback does nothing; an empty m_onRegistered is skipped as well.
              const QPointer<PhoneRegisterForm> self(this);
              m_flow->registerAccount([self] {
                  if (self && self->m_onRegistered)
                      self->m_onRegistered();
              });
          },
          this)),
      m_agreement(new QWidget(this))
{
    setObjectName(QStringLiteral("PhoneRegisterForm"));
    // The code button was built with this trigger, so the controller's signal reaches it through
    // the trigger and not by a direct connection.
    connect(&controller, &RegisterController::countdownTriggered, m_trigger,
            &CountdownTrigger::notify);
    m_code->addTrailing(m_codeButton);
    m_codeButton->setObjectName(QStringLiteral("sendCodeButton"));
    m_register->setObjectName(QStringLiteral("registerButton"));

    // Every keystroke writes the input's whole text into its value.
    const struct
    {
        FieldBox *box;
        const char *name;
        void (RegisterController::*set)(const QString &);
    } inputs[] = {
        {m_email, "registerEmail", &RegisterController::setEmail},
        {m_code, "registerCode", &RegisterController::setEmailCode},
        {m_password, "registerPassword", &RegisterController::setPassword},
        {m_repeat, "registerRepeat", &RegisterController::setRepeatPassword},
    };
    // A further input needs one row in the table above, a box made in the initialisers, and a
    // place in showValues() and layOut().
    for (const auto &input : inputs) {
        input.box->setParent(this);
        input.box->field()->setObjectName(QLatin1String(input.name));
        // textEdited is emitted for the user's edits but not for setText(), so filling the inputs
        // in showValues() does not write back into the controller.
        connect(input.box->field(), &QLineEdit::textEdited, this,
                [this, set = input.set](const QString &text) {
                    if (m_controller)
                        (m_controller.data()->*set)(text);
                });
    }

    auto *line = new QHBoxLayout(m_agreement);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(
        new ImageView(AppImage::asset(QStringLiteral("images/login/register_select.png")),
                      Sizes::agreementIcon, m_agreement));
    const AppTextStyle plain{.color = QColor(0x99, 0x99, 0x99), .fontSize = Sizes::agreementText};
    // The links start as a copy of the plain style, so a change of its size reaches them too;
    // colour and underline are all that differ.
    AppTextStyle link = plain;
    link.color = QColor(0x1A, 0x1A, 0x1A);
    link.decoration = AppTextStyle::Decoration::underline;
    line->addWidget(new StyledText(QStringLiteral("登录即同意"), plain, m_agreement));
    auto *terms = new StyledText(QStringLiteral("《服务条款》"), link, m_agreement);
    auto *privacy = new StyledText(QStringLiteral("《隐私政策》"), link, m_agreement);
    terms->setObjectName(QStringLiteral("termsLink"));
    privacy->setObjectName(QStringLiteral("privacyLink"));
    line->addWidget(terms);
    line->addWidget(privacy);
    TapFilter::attach(terms, [] {
        ScreenEvents::instance().openPage(
            new PhoneDocumentPage(PhoneDocumentPage::Document::terms));
    });
    TapFilter::attach(privacy, [] {
        ScreenEvents::instance().openPage(
            new PhoneDocumentPage(PhoneDocumentPage::Document::privacy));
    });
    showValues();
}

// Copies the controller's four values into the inputs; with the controller gone the texts stay as
// they are. setText() also moves the cursor to the end and clears the undo history, so this
// belongs to showing the form, not to typing.
void PhoneRegisterForm::showValues()
{
    if (!m_controller)
        return;
    m_email->field()->setText(m_controller->email());
    m_code->field()->setText(m_controller->emailCode());
    m_password->field()->setText(m_controller->password());
    m_repeat->field()->setText(m_controller->repeatPassword());
}

void PhoneRegisterForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showValues();
}

void PhoneRegisterForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

// Stacks the parts from top to bottom, with `top` as the running edge. Each height is read after
// placeCentred() has handled that part, so a size set there counts.
void PhoneRegisterForm::layOut()
{
    const DesignScale s = DesignScale::of(this);
    m_agreement->layout()->setSpacing(s.px(Sizes::agreementSpacing));
    int top = s.px(Sizes::top);
    for (FieldBox *box : {m_email, m_code, m_password, m_repeat}) {
        placeCentred(box, top);
        top += box->height() + s.px(Sizes::boxGap);
    }
    // The loop has already added one boxGap below the last input, so only the rest is added: 80 -
    // 40 = 40 more units make the gap to the button 80.
    top += s.px(Sizes::buttonGap - Sizes::boxGap);
    placeCentred(m_register, top);
    top += m_register->height() + s.px(Sizes::agreementGap);
    placeCentred(m_agreement, top);
    top += m_agreement->height() + s.px(Sizes::bottom);
    // PhoneRegisterPage reads this minimum to give the form its height and to decide how far the
    // page scrolls.
    setMinimumHeight(top);
}

} // namespace talv
