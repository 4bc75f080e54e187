/*
 * Builds the phone's sign-in column and keeps it in step with two pieces of state, the box tapped
 * last and whether a login was rejected. Typed text goes from the fields to the login controller,
 * taps come in through the event filter, and a rejection comes back through the callback given to
 * login(). Taps and rejections end in applyState(), which sets icons, error lines and borders and
 * then has layOut() stack the widgets again. The controller is held weakly, so the handlers test
 * it before use.
 */
#include "screens/phone/phone_login_form.h"

#include "base/package_info.h"
#include "screens/phone/phone_register_page.h"
#include "screens/phone/phone_yellow_button.h"
#include "service_api/login_controller.h"
#include "ui_kit/app_image.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/field_box.h"
#include "ui_kit/image_view.h"
#include "ui_kit/place_centred.h"
#include "ui_kit/screen_events.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/tap_filter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>

namespace talv {

struct PhoneLoginForm::Sizes
{
    static constexpr double top = 240;
    // Size of the login button and width of the error lines. loginBox() repeats the numbers, since
    // a free function cannot name this private struct, so both places must change together.
    static constexpr QSizeF box{614, 108};
    static constexpr double boxGap = 40;
    static constexpr double errorHeight = 56;
    static constexpr double errorIcon = 28;
    static constexpr double errorText = 24;
    static constexpr double errorGap = 10;
    static constexpr double buttonGap = 80;
    static constexpr double buttonText = 34;
    static constexpr double linkGap = 40;
    static constexpr double linkText = 26;
    static constexpr double versionGap = 24;
    static constexpr double versionText = 22;
    static constexpr double bottom = 60;
};

namespace {

const QColor errorRed(0xFF, 0x1F, 0x1F);

// Returns a box without a parent; the constructor takes it into the form.
FieldBox *loginBox(const QString &icon, const QString &hint, bool hidden)
{
    return new FieldBox({.icon = icon,
                         .hint = hint,
                         .box = {614, 108},
                         .hidden = hidden,
                         .maskCharacter = QChar(0x2022),
                         .look = FieldBox::Look::phone()});
}

} // namespace

PhoneLoginForm::PhoneLoginForm(LoginController &controller, QWidget *parent)
    : QWidget(parent), m_controller(&controller),
      m_email(loginBox(QStringLiteral("images/login/login_username.png"),
                       QStringLiteral("请输入邮箱"), false)),
      m_password(loginBox(QStringLiteral("images/login/login_password.png"),
                          QStringLiteral("请输入密码"), true)),
      m_emailClear(new ImageView(AppImage::asset(QStringLiteral("images/login/login_clear.png")),
                                 FieldBox::Look::phone().clearWidth)),
      m_passwordClear(new ImageView(AppImage::asset(QStringLiteral("images/login/login_clear.png")),
                                    FieldBox::Look::phone().clearWidth)),
      m_emailError(errorLine(QStringLiteral("请输入正确的用户名"))),
      m_passwordError(errorLine(QStringLiteral("请输入正确的密码"))),
      m_login(new PhoneYellowButton(
          QStringLiteral("登录"),
          {.box = Sizes::box, .textSize = Sizes::buttonText, .textWeight = 700},
          [this] { startLogin(); }, this)),
      m_registerLine(new QWidget(this)),
      m_version(new StyledText(
          QString(), {.color = QColor(0x99, 0x99, 0x99), .fontSize = Sizes::versionText}, this))
{
    setObjectName(QStringLiteral("PhoneLoginForm"));
    m_email->setParent(this);
    m_password->setParent(this);
    m_email->setObjectName(QStringLiteral("emailBox"));
    m_password->setObjectName(QStringLiteral("passwordBox"));
    m_email->field()->setObjectName(QStringLiteral("emailField"));
    m_password->field()->setObjectName(QStringLiteral("passwordField"));
    m_emailClear->setObjectName(QStringLiteral("emailClear"));
    m_passwordClear->setObjectName(QStringLiteral("passwordClear"));
    m_emailError->setObjectName(QStringLiteral("emailError"));
    m_passwordError->setObjectName(QStringLiteral("passwordError"));
    m_login->setObjectName(QStringLiteral("loginButton"));
    m_version->setObjectName(QStringLiteral("versionText"));
    m_version->setAlignment(Qt::AlignCenter);
    m_email->addTrailing(m_emailClear);
    m_password->addTrailing(m_passwordClear);

    // The fields are filled once; later values of the controller do not reach them.
    m_email->field()->setText(controller.email());
    m_password->field()->setText(controller.password());
    for (FieldBox *box : {m_email, m_password})
        box->field()->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText() or clear(), so clearField() has
    // to inform the controller itself.
    connect(m_email->field(), &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_controller)
            m_controller->setEmail(text);
    });
    connect(m_password->field(), &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_controller)
            m_controller->setPassword(text);
    });
    TapFilter::attach(m_emailClear, [this] { clearField(email); });
    TapFilter::attach(m_passwordClear, [this] { clearField(password); });
    connect(&controller, &LoginController::changed, this, &PhoneLoginForm::applyState);

    auto *line = new QHBoxLayout(m_registerLine);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(new StyledText(QStringLiteral("还没有账号，"),
                                   {.color = QColor(0x66, 0x66, 0x66), .fontSize = Sizes::linkText},
                                   m_registerLine));
    auto *link = new StyledText(QStringLiteral("立即注册"),
                                {.color = QColor(0x1A, 0x1A, 0x1A),
                                 .fontSize = Sizes::linkText,
                                 .decoration = AppTextStyle::Decoration::underline},
                                m_registerLine);
    link->setObjectName(QStringLiteral("registerLink"));
    line->addWidget(link);
    TapFilter::attach(link, [] { ScreenEvents::instance().openPage(new PhoneRegisterPage); });

    // An empty version leaves m_versionText empty instead of a lone "v"; a version 1.2.0 would
    // show as "v1.2.0".
    const QString version = PackageInfo::current().version;
    if (!version.isEmpty())
        m_versionText = QStringLiteral("v") + version;
    m_version->setText(m_versionText);
    // First pass with no box tapped and no rejection: hides the clear icons and error lines, which
    // would otherwise appear with the form.
    applyState();
}

QWidget *PhoneLoginForm::errorLine(const QString &text)
{
    auto *line = new QWidget(this);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new ImageView(AppImage::asset(QStringLiteral("images/login/login_tip.png")),
                                 Sizes::errorIcon, line));
    row->addWidget(new StyledText(text, {.color = errorRed, .fontSize = Sizes::errorText}, line),
                   1);
    return line;
}

bool PhoneLoginForm::eventFilter(QObject *watched, QEvent *event)
{
    // The tapped box is the one that shows its clear icon and border, wherever the keyboard
    // focus goes afterwards.
    if (event->type() == QEvent::MouseButtonPress) {
        // A press on another watched object maps to none and is ignored, as is a second press in
        // the box already marked, which saves a new layout.
        const int field = watched == m_email->field()      ? email
                          : watched == m_password->field() ? password
                                                           : none;
        if (field != none && field != m_focusedField) {
            m_focusedField = field;
            applyState();
        }
    }
    // The base class returns false, so the press still reaches the line edit and places the cursor
    // as usual.
    return QWidget::eventFilter(watched, event);
}

void PhoneLoginForm::clearField(Field field)
{
    FieldBox *box = field == email ? m_email : m_password;
    box->field()->clear();
    if (!m_controller)
        return;
    if (field == email)
        m_controller->setEmail(QString());
    else
        m_controller->setPassword(QString());
    // Announced on the controller's behalf, which also brings this form back to applyState()
    // through the connection made in the constructor.
    emit m_controller->changed();
}

void PhoneLoginForm::startLogin()
{
    if (!m_controller)
        return;
    // Toasts, the loading overlay and the way home are the controller's; a rejection by the
    // service marks both boxes.
    const QPointer<PhoneLoginForm> self(this);
    // The callback carries a weak pointer to the form, so a rejection that arrives after the form
    // was destroyed finds null and does nothing.
    m_controller->login([self] {
        if (!self)
            return;
        self->m_showFieldErrors = true;
        self->applyState();
    });
}

// Derives icons, error lines and borders from m_focusedField and m_showFieldErrors, so a change to
// either must be followed by this call. After a tap on the e-mail box and a rejected login, both
// borders are red while the clear icon still stands in the e-mail box alone.
void PhoneLoginForm::applyState()
{
    m_emailClear->setVisible(m_focusedField == email);
    m_passwordClear->setVisible(m_focusedField == password);
    m_emailError->setVisible(m_showFieldErrors);
    m_passwordError->setVisible(m_showFieldErrors);
    const auto border = [this](Field field) -> std::optional<QColor> {
        if (m_showFieldErrors)
            return errorRed;
        if (m_focusedField == field)
            return QColor(Qt::black);
        return std::nullopt;
    };
    m_email->setBorder(border(email));
    m_password->setBorder(border(password));
    // Last, because the error lines just shown or hidden decide where the widgets below them go.
    layOut();
}

void PhoneLoginForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

// `top` runs down the column, growing by heights and gaps. At scale 1 with boxes 108 high, the
// e-mail box is at 240, the password box at 240 + 108 + 40 = 388 and the button at 388 + 108 + 80
// = 576; with both error lines shown, 56 each, the last two move to 444 and 688.
void PhoneLoginForm::layOut()
{
    const DesignScale s = DesignScale::of(this);
    int top = s.px(Sizes::top);
    const auto place = [&](QWidget *widget, double gapAfter) {
        placeCentred(widget, top);
        top += widget->height() + s.px(gapAfter);
    };
    const auto placeError = [&](QWidget *line) {
        // isVisibleTo() does not ask whether the form itself is on screen, so the lines are judged
        // correctly even in the constructor, before the first show.
        if (!line->isVisibleTo(this))
            return;
        const int width = s.px(Sizes::box.width());
        line->setGeometry((this->width() - width) / 2, top, width, s.px(Sizes::errorHeight));
        line->layout()->setSpacing(s.px(Sizes::errorGap));
        top += line->height();
    };
    // No gap here: an error line sits directly under its box, and the gap to the next widget is
    // added after it, shown or not.
    place(m_email, 0);
    placeError(m_emailError);
    top += s.px(Sizes::boxGap);
    place(m_password, 0);
    placeError(m_passwordError);
    top += s.px(Sizes::buttonGap);
    place(m_login, Sizes::linkGap);
    place(m_registerLine, Sizes::versionGap);
    m_version->setGeometry(0, top, width(), m_version->sizeHint().height());
    top += m_version->height() + s.px(Sizes::bottom);
    // Reserves room for the whole column, so the height asked for grows with each error line
    // shown.
    setMinimumHeight(top);
}

} // namespace talv
