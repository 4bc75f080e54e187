/*
 * Shows a television login screen with a QR code on the left half and an account form on the
 * right. Typed text goes straight to the login controller, which holds the account data and the QR
 * content, while QrLoginState holds whether the code is expired or confirmed. Changes in either
 * come back as signals to applyState, which passes the whole state to the panel and the login
 * button and lays the page out. The constructor must therefore have the controller and the QR
 * state ready before its first applyState.
 */
#include "screens/tv/tv_login_page.h"
#include "ui_kit/log_category.h"

#include "base/package_info.h"
#include "base/timings.h"
#include "control/login_controllers.h"
#include "screens/tv/tv_page_background.h"
#include "screens/tv/tv_pill.h"
#include "screens/tv/tv_qr_login_panel.h"
#include "service_api/api_client.h"
#include "service_api/login_controller.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/card.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/field_box.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/focus_traversal.h"
#include "ui_kit/qr_login_state.h"
#include "ui_kit/screen_events.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/tap_filter.h"

#include <QDebug>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

namespace talv {

namespace pageSize {
// Design units of the television's 1280 × 720.
constexpr double half = 640;
constexpr double formInsetTop = 176;
constexpr double titleSize = 36;
constexpr double titleGap = 36;
// The same size as the login pill, so fields and button form one column, with (640 - 504) / 2 = 68
// units free on each side of a 640 wide half.
constexpr QSizeF fieldBox{504, 72};
constexpr double boxRadius = 12;
constexpr double rowGap = 32;
constexpr QSizeF loginPill{504, 72};
// Used for the pill and for its focus button, so the focus border has the same corners as the
// pill.
constexpr double loginRadius = 66;
constexpr double loginText = 24;
constexpr double versionSize = 20;
// A text field given up by the select key takes the focus back this long after.
constexpr std::chrono::milliseconds refocusDelay{100};

// Normal and focus share the translucent look after the switch, so gaining the focus does not
// change the pill's fill. Only a filled-in form or a press of the select key brings the gold one.
TvPill::Look loginLook(TvButtonStatus status)
{
    switch (status) {
    case TvButtonStatus::active:
        return {.fill = AppPalette::goldStart,
                .fillEnd = AppPalette::goldEnd,
                .opacity = 0.8,
                .text = {.color = QColor(0, 0, 0, 0xF2), .fontSize = loginText, .fontWeight = 500}};
    case TvButtonStatus::selected:
        // Only the family is set: colour, size and weight are the surrounding defaults.
        return {.fill = AppPalette::goldStart, .fillEnd = AppPalette::goldEnd, .text = {}};
    case TvButtonStatus::normal:
    case TvButtonStatus::focus:
        break;
    }
    return {.fill = QColor(0xFF, 0xFF, 0xFF, 0x26),
            .text = {
                .color = QColor(0xFF, 0xFF, 0xFF, 0x59), .fontSize = loginText, .fontWeight = 500}};
}
} // namespace pageSize

// The member initialisers use one another: the form panel is the parent of the title and the
// buttons, and each field box is wrapped by its button. Members are initialised in the order of
// their declaration, so the declarations have to keep that order.
TvLoginPage::TvLoginPage(QWidget *parent)
    : QWidget(parent), m_frame(new TvPageBackground(new QWidget, this)),
      m_qrPanel(new TvQrLoginPanel([this] { refreshQrCode(); }, m_frame->child())),
      // The form's translucent dark half, with square corners.
      m_formPanel(new Card(Card::Look{.radius = 0}, m_frame->child())),
      m_title(new StyledText(QStringLiteral("欢迎登录"),
                             {.color = QColor(0xFF, 0xFF, 0xFF, 0xF2),
                              .fontSize = pageSize::titleSize,
                              .fontWeight = 700},
                             m_formPanel)),
      m_email(new FieldBox({.icon = QStringLiteral("images/tv/tv_login_account.png"),
                            .hint = QStringLiteral("请输入用户名"),
                            .box = pageSize::fieldBox,
                            .focusBorder = true,
                            .look = FieldBox::Look::tv()})),
      m_password(new FieldBox({.icon = QStringLiteral("images/tv/tv_login_pwd.png"),
                               .hint = QStringLiteral("请输入密码"),
                               .box = pageSize::fieldBox,
                               .hidden = true,
                               .maskCharacter = QChar(0x2022),
                               .focusBorder = true,
                               .look = FieldBox::Look::tv()})),
      m_emailButton(boxButton(m_email)), m_passwordButton(boxButton(m_password)),
      m_loginPill(new TvPill(QStringLiteral("登录"), pageSize::loginPill, pageSize::loginRadius,
                             pageSize::loginLook(TvButtonStatus::normal))),
      m_loginButton(new FocusButton(
          m_loginPill,
          [this](QKeyEvent *) {
              // The look is changed before the login starts, so the press shows even if the
              // controller takes a while. The status stays selected until the next edit, when
              // onEdited works it out again.
              m_loginStatus = TvButtonStatus::selected;
              applyState();
              startLogin();
          },
          {.borderRadius = pageSize::loginRadius}, m_formPanel)),
      m_version(new StyledText(QString(), {.color = Qt::white, .fontSize = pageSize::versionSize},
                               m_formPanel))
{
    setObjectName(QStringLiteral("TvLoginPage"));
    setWindowTitle(objectName());
    // Nothing is focused when the page opens (the page holds the focus): the first arrow enters
    // the page's controls.
    new FocusTraversal(this);
    m_formPanel->setObjectName(QStringLiteral("loginFormPanel"));
    m_email->setObjectName(QStringLiteral("emailBox"));
    m_email->field()->setObjectName(QStringLiteral("emailField"));
    m_password->setObjectName(QStringLiteral("passwordBox"));
    m_password->field()->setObjectName(QStringLiteral("passwordField"));
    m_emailButton->setObjectName(QStringLiteral("emailButton"));
    m_passwordButton->setObjectName(QStringLiteral("passwordButton"));
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginPill->setObjectName(QStringLiteral("loginPill"));
    m_version->setObjectName(QStringLiteral("versionText"));
    m_version->setAlignment(Qt::AlignCenter);
    // A tap starts the same login as the select key but leaves the button's status as it was.
    TapFilter::attach(m_loginPill, [this] {
        qCDebug(uiLog).noquote() << QStringLiteral("点击登录按钮");
        startLogin();
    });

    // The registered login controller (the application root keeps one for the whole run).
    m_controller = &registeredLoginController(ApiClient::instance());
    // setText() does not emit textEdited, so filling in the kept values neither writes them back
    // to the controller nor runs onEdited.
    m_email->field()->setText(m_controller->email());
    m_password->field()->setText(m_controller->password());
    // The controller gets the text before onEdited redraws the page, so it is up to date when the
    // redraw reads from it. The null check leaves the field usable when there is no controller.
    connect(m_email->field(), &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_controller)
            m_controller->setEmail(text);
        onEdited();
    });
    connect(m_password->field(), &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_controller)
            m_controller->setPassword(text);
        onEdited();
    });

    // Created after the controller it is given and before the first applyState, which asks it for
    // its flags. The page is its parent and deletes it.
    m_qr = new QrLoginState(m_controller, this);
    connect(m_qr, &QrLoginState::changed, this, &TvLoginPage::applyState);
    connect(m_controller, &LoginController::changed, this, &TvLoginPage::applyState);

    const QString version = PackageInfo::current().version;
    // Without a known version the line stays empty instead of showing a lone "v".
    if (!version.isEmpty())
        m_versionText = QStringLiteral("v") + version;
    m_version->setText(m_versionText);
    // Draws the state the controller already had before the signals were connected, which no
    // signal would report again.
    applyState();
}

// Wraps a field box in a focus button, so that arrows move between whole boxes. It is called from
// the constructor's initialisers and uses the form panel, which must exist by then.
FocusButton *TvLoginPage::boxButton(FieldBox *box)
{
    auto *button = new FocusButton(
        box,
        [box](QKeyEvent *) {
            // The select key hands the field over to typing: it gives the focus up and takes it
            // back a moment later.
            QLineEdit *field = box->field();
            field->clearFocus();
            // The field is the timer's context object: if it is destroyed within the 100 ms, the
            // callback does not run.
            QTimer::singleShot(pageSize::refocusDelay, field,
                               [field] { field->setFocus(Qt::OtherFocusReason); });
        },
        {.borderRadius = pageSize::boxRadius}, m_formPanel);
    return button;
}

void TvLoginPage::startLogin()
{
    if (!m_controller)
        return;
    // What the user sees (toasts, the loading overlay, the home screen) comes from the
    // controller; a rejection only redraws.
    const QPointer<TvLoginPage> self(this);
    // The answer may arrive after the page has closed. The guarded pointer is null by then and the
    // callback does nothing.
    m_controller->login([self] {
        if (self)
            self->applyState();
    });
}

// The button turns active only when both fields hold text: a name without a password keeps it
// normal. Nothing is trimmed, so a single space counts as text. An edit also ends the selected
// look left by a press.
void TvLoginPage::onEdited()
{
    m_loginStatus = !m_email->field()->text().isEmpty() && !m_password->field()->text().isEmpty()
                        ? TvButtonStatus::active
                        : TvButtonStatus::normal;
    applyState();
}

bool TvLoginPage::qrExpired() const
{
    return m_qr->expired();
}

bool TvLoginPage::qrConfirmed() const
{
    return m_qr->confirmed();
}

// Only changes the QR state. The redraw comes through its changed signal, so the page keeps no
// second copy of the flag.
void TvLoginPage::showQrExpired()
{
    m_qr->showExpired();
}

void TvLoginPage::showQrConfirmed()
{
    m_qr->showConfirmed();
}

// Handed to the QR panel as its callback while the page is still being built, before the QR state
// exists. The panel may therefore call it only once construction is over.
void TvLoginPage::refreshQrCode()
{
    m_qr->refresh();
}

// The one place where state becomes visible. It passes on everything each time, so it does not
// matter which signal led here or how often.
void TvLoginPage::applyState()
{
    // The expired and confirmed flags come from the QR state and the rest from the controller,
    // which is why both signals are connected. Without a controller the panel keeps what it last
    // showed, while the button and the layout are still brought up to date.
    if (m_controller)
        m_qrPanel->setState({.payload = m_controller->qrContent(),
                             .expired = m_qr->expired(),
                             .confirmed = m_qr->confirmed(),
                             .failed = m_controller->qrFailed(),
                             .minutes = m_controller->qrMinutes()});
    m_loginPill->setLook(pageSize::loginLook(m_loginStatus));
    layOut();
}

void TvLoginPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void TvLoginPage::layOut()
{
    const DesignScale s = DesignScale::of(this);
    // Everything lies on the page frame, whose box is the design size at the width factor.
    m_frame->setGeometry(rect());
    // Read after the frame has its new geometry, since the box is the frame's.
    const QSize box = m_frame->box().size();
    const int halfWidth = s.px(pageSize::half);
    m_qrPanel->setGeometry(0, 0, halfWidth, box.height());
    // The form takes what is left and not a second rounded half, so no pixel column stays
    // uncovered: a box 1281 wide with a half of 640 gives it 641.
    m_formPanel->setGeometry(halfWidth, 0, box.width() - halfWidth, box.height());
    int top = s.px(pageSize::formInsetTop);
    const int panelWidth = m_formPanel->width();
    // Centres a widget and moves the running top past it, so the order of the calls is the order
    // on screen. A widget 504 × 72 in a panel 640 wide lands at x = 68, and with a gap of 32 the
    // next one starts 104 lower at a scale of one.
    const auto place = [&](QWidget *widget, double gapAfter) {
        const QSize size = widget->sizeHint();
        widget->setGeometry((panelWidth - size.width()) / 2, top, size.width(), size.height());
        top += size.height() + s.px(gapAfter);
    };
    place(m_title, pageSize::titleGap);
    place(m_emailButton, pageSize::rowGap);
    place(m_passwordButton, pageSize::rowGap);
    place(m_loginButton, pageSize::rowGap);
    // Uses the top left by the login button. It spans the whole panel, and the label's own
    // alignment centres the text.
    m_version->setGeometry(0, top, panelWidth, m_version->sizeHint().height());
    update();
}

} // namespace talv
