#include "screens/desktop/desktop_tools_page.h"

#include "control/account_flows.h"
#include "control/controller_registry.h"
#include "nodes/logout_flow.h"
#include "screens/desktop/desktop_round_button.h"
#include "screens/desktop/desktop_setting_row.h"
#include "service_api/api_client.h"
#include "service_api/user_controller.h"
#include "ui_kit/agreement_panel.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/card.h"
#include "ui_kit/check_for_updates.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/image_cache.h"
#include "ui_kit/image_view.h"
#include "ui_kit/overlay_layer.h"
#include "ui_kit/screen_events.h"
#include "ui_kit/styled_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace talv {

// The page in design units, inside the main frame's 890-wide body.
struct DesktopToolsPage::Sizes
{
    static constexpr double top = 20;
    static constexpr QSizeF header{850, 104};
    static constexpr double headerRadius = 12;
    static constexpr double avatarWidth = 60;
    static constexpr double avatarGap = 16;
    static constexpr double nameSize = 18;
    static constexpr double emailSize = 13;
    static constexpr double lineGap = 6;
    static constexpr QSizeF logoutButton{96, 36};
    static constexpr double logoutText = 14;
    static constexpr double cardGap = 12;
    static constexpr double cardWidth = 850;
    static constexpr double cardPadding = 13; // (850 - 2 × 402 - 20) / 2
    // The avatar and the logout button line up with the rows of the card below.
    static constexpr double headerPadding = cardPadding;
    static constexpr double cardTop = 20;
    static constexpr double cardTitleSize = 16;
    static constexpr double titleGap = 16;
    static constexpr double rowGap = 20;
    static constexpr double cardBottom = 20;
    // The logout dialog.
    static constexpr QSizeF dialog{280, 132};
    static constexpr double dialogRadius = 12;
    static constexpr double questionSize = 16;
    static constexpr QSizeF dialogButton{100, 32};
    static constexpr double dialogButtonText = 14;
    static constexpr double dialogButtonGap = 20;
};

namespace {

const QColor cardFill(0xFF, 0xFF, 0xFF, 0x0D);
const QColor headerFallback(0x2A, 0x31, 0x42);

} // namespace

DesktopToolsPage::DesktopToolsPage(QWidget *parent)
    : QWidget(parent), m_user(ControllerRegistry::instance().find<UserController>()),
      m_headerBackground(ImageCache::instance().image(QStringLiteral("pc_setting_logo_bg.png"))),
      m_header(new QWidget(this)), m_avatar(cachedImage(QStringLiteral("pc_setting_logo_gray.png"),
                                                        Sizes::avatarWidth, m_header)),
      m_name(new StyledText(QString(),
                            {.color = Qt::white, .fontSize = Sizes::nameSize, .fontWeight = 500},
                            m_header)),
      m_email(new StyledText(
          QString(), {.color = AppPalette::dimmedText, .fontSize = Sizes::emailSize}, m_header)),
      m_logout(new DesktopRoundButton(QStringLiteral("退出登录"),
                                      {.box = Sizes::logoutButton,
                                       .textSize = Sizes::logoutText,
                                       .look = DesktopRoundButton::Look::outlined},
                                      m_header)),
      m_card(new Card({.fill = cardFill, .radius = Sizes::headerRadius}, this)),
      m_cardTitle(new StyledText(
          QStringLiteral("关于 TALVERO"),
          {.color = Qt::white, .fontSize = Sizes::cardTitleSize, .fontWeight = 500}, m_card))
{
    setObjectName(QStringLiteral("DesktopToolsPage"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_avatar->setObjectName(QStringLiteral("toolsAvatar"));
    m_name->setObjectName(QStringLiteral("toolsUserName"));
    m_email->setObjectName(QStringLiteral("toolsUserEmail"));
    m_logout->setObjectName(QStringLiteral("logoutButton"));
    connect(m_logout, &QAbstractButton::clicked, this, &DesktopToolsPage::showLogoutDialog);

    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->addWidget(m_avatar);
    auto *lines = new QVBoxLayout;
    lines->addStretch(1);
    lines->addWidget(m_name);
    lines->addWidget(m_email);
    lines->addStretch(1);
    headerRow->addLayout(lines, 1);
    headerRow->addWidget(m_logout, 0, Qt::AlignVCenter);

    struct RowEntry
    {
        const char *name;
        QString icon;
        QString title;
        bool withValue;
        std::function<void()> onTap;
    };
    const RowEntry rows[] = {
        {"rowTerms", QStringLiteral("pc_setting_fuwu.png"), QStringLiteral("服务条款"), false,
         [] { openTermsOfService(AgreementPanel::Look::desktop()); }},
        {"rowPrivacy", QStringLiteral("pc_setting_yinsi.png"), QStringLiteral("隐私政策"), false,
         [] { openPrivacyPolicy(AgreementPanel::Look::desktop()); }},
        {"rowUpdate", QStringLiteral("pc_setting_version.png"), QStringLiteral("检查更新"), true,
         [this] { onCheckUpdate(); }},
        // Opening the website reports nothing when the browser cannot be asked.
        {"rowWebsite", QStringLiteral("pc_setting_website.png"), QStringLiteral("官方网站"), false,
         [] { (void)openServiceWebsite(); }},
    };
    auto *grid = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        const RowEntry &entry = rows[i];
        auto *row = new DesktopSettingRow(entry.icon, entry.title,
                                          entry.withValue ? std::optional<QString>(QString())
                                                          : std::nullopt,
                                          entry.onTap, m_card);
        row->setObjectName(QString::fromLatin1(entry.name));
        grid->addWidget(row, i / 2, i % 2);
        m_rows.append(row);
    }
    auto *column = new QVBoxLayout(m_card);
    column->addWidget(m_cardTitle);
    column->addLayout(grid);

    if (m_user)
        connect(m_user, &UserController::changed, this, &DesktopToolsPage::showUser);
    showUser();
}

void DesktopToolsPage::showUser()
{
    const bool signedIn = m_user && m_user->loggedIn();
    m_avatar->setImage(AppImage::cached(signedIn ? QStringLiteral("pc_setting_logo.png")
                                                 : QStringLiteral("pc_setting_logo_gray.png")));
    m_name->setText(signedIn ? m_user->username() : QStringLiteral("未登录"));
    m_email->setText(signedIn ? m_user->email() : QString());
    // An empty second line takes no room: the name alone stands level with the avatar's centre.
    m_email->setVisible(!m_email->text().isEmpty());
    m_rows.at(2)->setValue(m_user ? m_user->appVersion() : QString());
}

void DesktopToolsPage::showLogoutDialog()
{
    OverlayLayer *layer = OverlayLayer::current();
    if (!layer)
        return;
    const DesignScale s = DesignScale::of(this);
    auto *panel = new Card({.fill = QColor(0x1C, 0x20, 0x2B), .radius = Sizes::dialogRadius});
    panel->setObjectName(QStringLiteral("logoutDialog"));
    panel->setFixedSize(s.px(Sizes::dialog.width()), s.px(Sizes::dialog.height()));
    auto *column = new QVBoxLayout(panel);
    column->addStretch(1);
    auto *question = new StyledText(QStringLiteral("是否确认退出登录？"),
                                    {.color = Qt::white, .fontSize = Sizes::questionSize}, panel);
    column->addWidget(question, 0, Qt::AlignHCenter);
    column->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(s.px(Sizes::dialogButtonGap));
    buttons->addStretch(1);
    auto *cancel = new DesktopRoundButton(QStringLiteral("取消"),
                                          {.box = Sizes::dialogButton,
                                           .textSize = Sizes::dialogButtonText,
                                           .look = DesktopRoundButton::Look::outlined},
                                          panel);
    cancel->setObjectName(QStringLiteral("logoutCancel"));
    auto *confirm = new DesktopRoundButton(
        QStringLiteral("确认退出"),
        {.box = Sizes::dialogButton, .textSize = Sizes::dialogButtonText}, panel);
    confirm->setObjectName(QStringLiteral("logoutConfirm"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    const QPointer<DesktopToolsPage> self(this);
    connect(cancel, &QAbstractButton::clicked, panel, [self] {
        if (self)
            self->closeLogoutDialog();
    });
    // The logout outlives this page (it replaces the main frame), so it does not hang on it.
    connect(confirm, &QAbstractButton::clicked, panel, [self] {
        if (self)
            self->onConfirmLogout();
    });
    layer->showDialog(panel, {.tag = QString::fromLatin1(logoutDialogTag),
                              .outsideTapCloses = false,
                              .blurBackground = true});
}

void DesktopToolsPage::closeLogoutDialog()
{
    if (OverlayLayer *layer = OverlayLayer::current())
        layer->closeByTag(QString::fromLatin1(logoutDialogTag));
}

void DesktopToolsPage::onConfirmLogout()
{
    closeLogoutDialog();
    LogoutFlow::run(ApiClient::instance(), LogoutFlow::desktopOrder(),
                    [] { ScreenEvents::instance().requestLogin(); });
}

void DesktopToolsPage::onCheckUpdate()
{
    checkForUpdates();
}

void DesktopToolsPage::paintEvent(QPaintEvent *)
{
    const DesignScale s = DesignScale::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF header = m_header->geometry();
    QPainterPath clip;
    clip.addRoundedRect(header, s(Sizes::headerRadius), s(Sizes::headerRadius));
    if (m_headerBackground.isNull()) {
        painter.fillPath(clip, headerFallback);
        return;
    }
    // The picture centred in the header, at the header's scale, not repeated.
    painter.setClipPath(clip);
    QSizeF size = QSizeF(m_headerBackground.size());
    size.scale(header.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(header.center() - QPointF(size.width() / 2, size.height() / 2), size),
                      m_headerBackground);
}

void DesktopToolsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void DesktopToolsPage::layOut()
{
    const DesignScale s = DesignScale::of(this);
    const int headerWidth = s.px(Sizes::header.width());
    const int left = std::max(0, (width() - headerWidth) / 2);
    m_header->setGeometry(left, s.px(Sizes::top), headerWidth, s.px(Sizes::header.height()));
    auto *headerRow = static_cast<QHBoxLayout *>(m_header->layout());
    headerRow->setContentsMargins(s.px(Sizes::headerPadding), 0, s.px(Sizes::headerPadding), 0);
    headerRow->setSpacing(s.px(Sizes::avatarGap));
    static_cast<QBoxLayout *>(headerRow->itemAt(1)->layout())->setSpacing(s.px(Sizes::lineGap));

    auto *column = static_cast<QVBoxLayout *>(m_card->layout());
    column->setContentsMargins(s.px(Sizes::cardPadding), s.px(Sizes::cardTop),
                               s.px(Sizes::cardPadding), s.px(Sizes::cardBottom));
    column->setSpacing(s.px(Sizes::titleGap));
    auto *grid = static_cast<QGridLayout *>(column->itemAt(1)->layout());
    grid->setSpacing(s.px(Sizes::rowGap));
    const int cardTop = m_header->geometry().bottom() + 1 + s.px(Sizes::cardGap);
    const int cardWidth = s.px(Sizes::cardWidth);
    m_card->setGeometry(left, cardTop, cardWidth, column->sizeHint().height());
    update();
}

} // namespace talv
