/*
 * Shows the user's header and a card of setting rows on a scrolling page. The constructor builds
 * the parts once; showUser() then fills them from the user controller, at the start and whenever
 * that controller reports a change, and ends in layOut(), because the places depend on the texts.
 * Row taps open documents, start the update check or open the website, while the switch row only
 * asks and is set back to the stored value. Logging out runs through a separate flow that ends in
 * a login request.
 */
#include "screens/phone/phone_tools_tab.h"
#include "ui_kit/log_category.h"

#include "control/account_flows.h"
#include "control/controller_registry.h"
#include "nodes/logout_flow.h"
#include "screens/phone/phone_document_page.h"
#include "screens/phone/phone_page_ground.h"
#include "screens/phone/phone_switch.h"
#include "screens/phone/phone_yellow_button.h"
#include "service_api/api_client.h"
#include "service_api/user_controller.h"
#include "ui_kit/app_image.h"
#include "ui_kit/card.h"
#include "ui_kit/check_for_updates.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/image_view.h"
#include "ui_kit/screen_events.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/tap_filter.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace talv {

struct PhoneToolsTab::Sizes
{
    static constexpr double side = 30;
    static constexpr double titleTop = 100;
    static constexpr double titleHeight = 60;
    static constexpr double titleSize = 40;
    static constexpr double logoutSize = 28;
    static constexpr double headerTop = 200;
    static constexpr double avatar = 120;
    // Serves twice: as the avatar's distance from the left edge and as the login pill's distance
    // from the right edge.
    static constexpr double avatarLeft = 40;
    static constexpr double linesGap = 24;
    static constexpr double lineWidth = 400;
    static constexpr double nameSize = 36;
    static constexpr double secondSize = 26;
    static constexpr double lineSpacing = 12;
    static constexpr QSizeF loginPill{180, 64};
    static constexpr double loginText = 26;
    static constexpr double halfLogo = 200;
    static constexpr double cardTop = 380;
    static constexpr double cardRadius = 24;
    static constexpr double rowHeight = 120;
    static constexpr double rowInset = 30;
    static constexpr double icon = 44;
    static constexpr double iconGap = 20;
    static constexpr double labelSize = 30;
    static constexpr double hintSize = 22;
    static constexpr double next = 28;
    static constexpr double versionSize = 26;
    static constexpr double bottom = 60;
};

namespace {

const QColor toolsGround(0xF5, 0xF6, 0xF8);
const QColor toolsText(0x1A, 0x1A, 0x1A);
const QColor toolsGrey(0x99, 0x99, 0x99);
const QColor toolsLine(0xEE, 0xEE, 0xEE);

struct ToolsRowEntry
{
    const char *icon;
    const char *label;
};

// Indexed by Row, as is `names` in makeRow(), so both must keep the order of that enum. A new row
// needs an entry in each and a case in the switch there; the constructor's loop runs from
// `notification` to `website`, so it must lie between them.
const ToolsRowEntry toolsRows[] = {
    {"images/setting/setting_tongzhi.png", "常驻通知栏"},
    {"images/setting/setting_fuwu.png", "服务条款"},
    {"images/setting/setting_yinsi.png", "隐私政策"},
    {"images/setting/setting_update.png", "检查更新"},
    {"images/setting/setting_web.png", "官方网站"},
};

ImageView *assetImage(const char *path, double width, QWidget *parent)
{
    return new ImageView(AppImage::asset(QString::fromLatin1(path)), width, parent);
}

void openDocument(PhoneDocumentPage::Document document)
{
    ScreenEvents::instance().openPage(new PhoneDocumentPage(document));
}

} // namespace

// The content widget comes from the base constructor. m_content must be initialised ahead of the
// title, the header parts and the card, since they take it as their parent.
PhoneToolsTab::PhoneToolsTab(QWidget *parent)
    : PhoneScrollPage(toolsGround, new QWidget, parent),
      m_user(&ControllerRegistry::instance().put<UserController>()), m_content(widget()),
      m_title(new StyledText(QStringLiteral("工具"),
                             {.color = toolsText, .fontSize = Sizes::titleSize, .fontWeight = 700},
                             m_content)),
      m_logout(new StyledText(QStringLiteral("退出登录"),
                              {.color = toolsText, .fontSize = Sizes::logoutSize}, m_content)),
      m_avatar(assetImage("images/setting/unlogin_header.png", Sizes::avatar, m_content)),
      m_name(new StyledText(QString(),
                            {.color = toolsText, .fontSize = Sizes::nameSize, .fontWeight = 700},
                            m_content)),
      m_second(new StyledText(QString(), {.color = toolsGrey, .fontSize = Sizes::secondSize},
                              m_content)),
      m_loginPill(new PhoneYellowButton(QStringLiteral("立即登录"),
                                        {.box = Sizes::loginPill, .textSize = Sizes::loginText}, {},
                                        m_content)),
      m_halfLogo(assetImage("images/setting/setting_half_logo.png", Sizes::halfLogo, m_content)),
      m_card(new Card(Card::Look{.fill = Qt::white, .radius = Sizes::cardRadius}, m_content))
{
    setObjectName(QStringLiteral("PhoneToolsTab"));
    m_logout->setObjectName(QStringLiteral("logoutButton"));
    m_avatar->setObjectName(QStringLiteral("avatar"));
    m_name->setObjectName(QStringLiteral("nameLine"));
    m_second->setObjectName(QStringLiteral("secondLine"));
    m_loginPill->setObjectName(QStringLiteral("loginPill"));
    // Puts the logo beneath its siblings, so a header part that overlaps it stays visible and
    // keeps its taps.
    m_halfLogo->lower();
    PhonePageGround::attach(m_content, QStringLiteral("images/tongyong_top_bg.png"));
    // No confirmation is asked.
    TapFilter::attach(m_logout, &PhoneToolsTab::logout);

    auto *rows = new QVBoxLayout(m_card);
    rows->setContentsMargins(0, 0, 0, 0);
    // Without spacing or margins the rows and lines fill the card exactly, which the height
    // computed in layOut() relies on.
    rows->setSpacing(0);
    for (int i = notification; i <= website; ++i) {
        // A line goes before each row but the first, so five rows get four lines.
        if (i > notification) {
            auto *line = new QWidget(m_card);
            line->setAutoFillBackground(true);
            QPalette palette = line->palette();
            palette.setColor(QPalette::Window, toolsLine);
            line->setPalette(palette);
            // One device-independent pixel at any scale; layOut() therefore adds the plain number
            // of separators to the card's height.
            line->setFixedHeight(1);
            rows->addWidget(line);
            m_separators.append(line);
        }
        QWidget *row = makeRow(Row(i), m_card);
        rows->addWidget(row);
        m_rows.append(row);
    }

    connect(m_user, &UserController::changed, this, &PhoneToolsTab::showUser);
    // Comes last because it writes to m_switch and m_version without a check, and those are
    // created by makeRow() in the loop above.
    showUser();
}

// Builds one row from its table entry: icon, label, then whatever the row has at its right end. It
// also sets m_switch or m_version for the row that holds it. Height, margins and spacing are left
// to layOut(), as they depend on the scale.
QWidget *PhoneToolsTab::makeRow(Row which, QWidget *card)
{
    static const char *const names[] = {"rowNotification", "rowTerms", "rowPrivacy", "rowUpdate",
                                        "rowWebsite"};
    auto *row = new QWidget(card);
    row->setObjectName(QLatin1String(names[which]));
    auto *layout = new QHBoxLayout(row);
    layout->addWidget(assetImage(toolsRows[which].icon, Sizes::icon, row));
    auto *labels = new QVBoxLayout;
    labels->setSpacing(0);
    // Equal stretches above and below keep the label centred in the row, whether or not a hint
    // line follows it.
    labels->addStretch(1);
    labels->addWidget(new StyledText(QString::fromUtf8(toolsRows[which].label),
                                     {.color = toolsText, .fontSize = Sizes::labelSize}, row));
    if (which == notification)
        labels->addWidget(new StyledText(QStringLiteral("开启后可以防止系统误杀后台"),
                                         {.color = toolsGrey, .fontSize = Sizes::hintSize}, row));
    labels->addStretch(1);
    layout->addLayout(labels, 1);

    std::function<void()> action;
    switch (which) {
    case notification:
        m_switch = new PhoneSwitch(row);
        m_switch->setObjectName(QStringLiteral("notificationSwitch"));
        // The system's notification settings would open here; the flag itself stays.
        connect(m_switch, &PhoneSwitch::changeRequested, this, [this] {
            qCDebug(uiLog).noquote() << QStringLiteral("跳转通知设置页面");
            // The switch has not moved by itself; this sets it again to the value the controller
            // holds.
            showUser();
        });
        layout->addWidget(m_switch);
        // Leaves early, so this row gets neither the arrow nor a tap action of its own; only its
        // switch reacts.
        return row;
    case terms:
        action = [] { openDocument(PhoneDocumentPage::Document::terms); };
        break;
    case privacy:
        action = [] { openDocument(PhoneDocumentPage::Document::privacy); };
        break;
    case update:
        m_version =
            new StyledText(QString(), {.color = toolsGrey, .fontSize = Sizes::versionSize}, row);
        m_version->setObjectName(QStringLiteral("versionText"));
        layout->addWidget(m_version);
        action = [] { checkForUpdates(); };
        break;
    case website:
        action = [] { (void)openServiceWebsite(); };
        break;
    }
    layout->addWidget(assetImage("images/setting/setting_next.png", Sizes::next, row));
    // The whole row is the tap target, not just the arrow.
    TapFilter::attach(row, action);
    return row;
}

QWidget *PhoneToolsTab::logoutButton() const
{
    return m_logout;
}

QString PhoneToolsTab::nameText() const
{
    return m_name->text();
}

QString PhoneToolsTab::secondText() const
{
    return m_second->text();
}

QString PhoneToolsTab::versionText() const
{
    return m_version->text();
}

// Uses no member of the tab, so it can be given to the tap filter without an instance. It does not
// touch the header either: that is redrawn when the user controller emits `changed`.
void PhoneToolsTab::logout()
{
    LogoutFlow::run(ApiClient::instance(), LogoutFlow::phoneOrder(),
                    [] { ScreenEvents::instance().requestLogin(); });
}

// Writes the user's state into all parts that depend on it. A null m_user counts as logged out:
// the placeholder texts appear, the version is a bare "v" and the switch is off. The logout text
// and the login pill are never shown together.
void PhoneToolsTab::showUser()
{
    const bool in = m_user && m_user->loggedIn();
    m_logout->setVisible(in);
    m_loginPill->setVisible(!in);
    m_avatar->setImage(AppImage::asset(in ? QStringLiteral("images/setting/login_header.png")
                                          : QStringLiteral("images/setting/unlogin_header.png")));
    m_name->setText(in ? m_user->username() : QStringLiteral("TALVERO"));
    m_second->setText(in ? m_user->email() : QStringLiteral("未登录"));
    m_version->setText(QStringLiteral("v") + (m_user ? m_user->appVersion() : QString()));
    m_switch->setOn(m_user && m_user->notificationsEnabled());
    // The new texts have other size hints, and the logout text, name and second line are placed by
    // those hints.
    layOut();
}

void PhoneToolsTab::resizeEvent(QResizeEvent *event)
{
    PhoneScrollPage::resizeEvent(event);
    layOut();
}

// Places the content's children by hand, in the coordinates of the scrolled content. It measures
// the width at the viewport, since the content is as wide as that and a vertical bar may take some
// of the page's own width.
void PhoneToolsTab::layOut()
{
    const DesignScale s = DesignScale::of(this);
    const int width = viewport()->width();
    const int side = s.px(Sizes::side);

    const int titleTop = s.px(Sizes::titleTop);
    const int titleHeight = s.px(Sizes::titleHeight);
    m_title->setGeometry(side, titleTop, m_title->sizeHint().width(), titleHeight);
    const int logoutWidth = m_logout->sizeHint().width();
    m_logout->setGeometry(width - side - logoutWidth, titleTop, logoutWidth, titleHeight);

    const int headerTop = s.px(Sizes::headerTop);
    const int avatar = s.px(Sizes::avatar);
    const int avatarLeft = s.px(Sizes::avatarLeft);
    m_avatar->setGeometry(avatarLeft, headerTop, avatar, avatar);
    const int linesLeft = avatarLeft + avatar + s.px(Sizes::linesGap);
    const int lineWidth = s.px(Sizes::lineWidth);
    const int nameHeight = m_name->sizeHint().height();
    const int secondHeight = m_second->sizeHint().height();
    // Centres the two lines as one block on the avatar. With line heights of 50 and 36 at one
    // pixel per unit the block starts at 200 + (120 - 50 - 12 - 36) / 2 = 211.
    const int linesTop =
        headerTop + (avatar - nameHeight - s.px(Sizes::lineSpacing) - secondHeight) / 2;
    // The line is as wide as its text but at most lineWidth, which bounds a long user name.
    m_name->setGeometry(linesLeft, linesTop, std::min(lineWidth, m_name->sizeHint().width()),
                        nameHeight);
    m_second->setGeometry(linesLeft, linesTop + nameHeight + s.px(Sizes::lineSpacing),
                          std::min(lineWidth, m_second->sizeHint().width()), secondHeight);
    const QSize pill = m_loginPill->sizeHint();
    // Right-aligned and centred on the avatar's height: a pill of 180 by 64 on a page 750 wide
    // lands at x = 750 - 40 - 180 = 530 and y = 200 + (120 - 64) / 2 = 228.
    m_loginPill->setGeometry(width - avatarLeft - pill.width(),
                             headerTop + (avatar - pill.height()) / 2, pill.width(), pill.height());

    const int cardTop = s.px(Sizes::cardTop);
    const QSize logo = m_halfLogo->sizeHint();
    // The logo touches the right edge, and its bottom rests on the card's top edge.
    m_halfLogo->setGeometry(width - logo.width(), cardTop - logo.height(), logo.width(),
                            logo.height());

    const int rowHeight = s.px(Sizes::rowHeight);
    const int inset = s.px(Sizes::rowInset);
    // as_const keeps the loop from detaching the list, which would copy it if its data were
    // shared.
    for (QWidget *row : std::as_const(m_rows)) {
        row->setFixedHeight(rowHeight);
        row->layout()->setContentsMargins(inset, 0, inset, 0);
        row->layout()->setSpacing(s.px(Sizes::iconGap));
    }
    // Five rows of 120 and four lines give 604 at one pixel per unit.
    const int cardHeight = int(m_rows.size()) * rowHeight + int(m_separators.size());
    m_card->setGeometry(side, cardTop, width - 2 * side, cardHeight);
    // Makes the page scroll when the viewport is lower than this: 380 + 604 + 60 = 1044 in the
    // same example.
    m_content->setMinimumHeight(cardTop + cardHeight + s.px(Sizes::bottom));
}

} // namespace talv
