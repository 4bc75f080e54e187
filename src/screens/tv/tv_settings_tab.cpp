#include "screens/tv/tv_settings_tab.h"

#include "control/account_flows.h"
#include "control/controller_registry.h"
#include "screens/tv/tv_logout_dialog.h"
#include "service_api/user_controller.h"
#include "ui_kit/app_image.h"
#include "ui_kit/card.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/image_view.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/tap_filter.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace talv {

struct TvSettingsTab::Sizes
{
    static constexpr double inset = 48;
    static constexpr double cardTop = 5;
    static constexpr double cardWidth = 1182;
    static constexpr double cardHeight = 132;
    static constexpr double cardInset = 32;
    static constexpr double logoutWidth = 128;
    static constexpr double logoutHeight = 48;
    static constexpr double rowWidth = 580;
    static constexpr double rowHeight = 106;
    static constexpr double rowTops[2] = {156, 286};
};

namespace {

const QColor settingsDarkCard(0x1E, 0x24, 0x33, 0xCC);

struct settingsRow
{
    const char *icon;
    const char *label;
};

const settingsRow settingsRows[] = {
    {"images/tv/tv_setting_service.png", "服务条款"},
    {"images/tv/tv_setting_private.png", "隐私政策"},
    {"images/tv/tv_setting_version.png", "检查更新"},
    {"images/tv/tv_setting_website.png", "官方网站"},
};

} // namespace

TvSettingsTab::TvSettingsTab(QWidget *parent)
    : QWidget(parent), m_user(ControllerRegistry::instance().find<UserController>())
{
    setObjectName(QStringLiteral("TvSettingsTab"));
    m_card = new Card(Card::Look{.fill = settingsDarkCard, .radius = 12}, this);
    auto *cardRow = new QHBoxLayout(m_card);
    cardRow->addWidget(
        new ImageView(AppImage::asset(QStringLiteral("images/tv/tv_setting_logo.png")), 84));
    cardRow->addSpacing(20);
    auto *lines = new QVBoxLayout;
    lines->addStretch(1);
    m_name =
        new StyledText(QString(), {.color = QColor(Qt::white), .fontSize = 28, .fontWeight = 700});
    m_second = new StyledText(
        QString(), {.color = QColor(255, 255, 255, 0x59), .fontSize = 20, .fontWeight = 400});
    lines->addWidget(m_name);
    lines->addSpacing(8);
    lines->addWidget(m_second);
    lines->addStretch(1);
    cardRow->addLayout(lines, 1);

    auto *logoutFace = new Card(Card::Look{.fill = QColor(0xF2, 0xF2, 0xF2), .radius = 100});
    auto *logoutLayout = new QVBoxLayout(logoutFace);
    logoutLayout->setContentsMargins(0, 0, 0, 0);
    auto *logoutText = new StyledText(QStringLiteral("退出登录"),
                                      {.color = QColor(0, 0, 0, 0xD9), .fontSize = 20});
    logoutText->setAlignment(Qt::AlignCenter);
    logoutLayout->addWidget(logoutText);
    const auto openDialog = [] { TvLogoutDialog::open(); };
    m_logout = new FocusButton(logoutFace, [openDialog](QKeyEvent *) { openDialog(); },
                               {.borderRadius = 100});
    m_logout->setObjectName(QStringLiteral("tvLogoutButton"));
    TapFilter::attach(logoutFace, openDialog);
    cardRow->addWidget(m_logout, 0, Qt::AlignVCenter);

    m_version = new StyledText(
        QString(), {.color = QColor(255, 255, 255, 0x8C), .fontSize = 20, .fontWeight = 300});
    for (int i = 0; i < 4; ++i) {
        auto *face = new Card(Card::Look{.fill = settingsDarkCard, .radius = 12});
        auto *row = new QHBoxLayout(face);
        row->addWidget(
            new ImageView(AppImage::asset(QString::fromLatin1(settingsRows[i].icon)), 32));
        row->addSpacing(12);
        row->addWidget(new StyledText(QString::fromUtf8(settingsRows[i].label),
                                      {.color = QColor(Qt::white), .fontSize = 24}),
                       1);
        if (i == 2) {
            row->addWidget(m_version);
            row->addSpacing(10);
        }
        row->addWidget(
            new ImageView(AppImage::asset(QStringLiteral("images/tv/tv_setting_next.png")), 20));
        std::function<void()> action;
        switch (i) {
        case 0:
            action = [this] { emit documentWanted(TvDocumentPage::Document::terms); };
            break;
        case 1:
            action = [this] { emit documentWanted(TvDocumentPage::Document::privacy); };
            break;
        case 3:
            action = [] { (void)openServiceWebsite(); };
            break;
        default:
            // 检查更新 shows the version only: no action, no tap target.
            break;
        }
        auto *button = new FocusButton(
            face,
            [action](QKeyEvent *) {
                if (action)
                    action();
            },
            {.borderRadius = 12, .spacing = QMarginsF(0, 0, 0, 0)}, this);
        if (action)
            TapFilter::attach(face, action);
        button->setObjectName(QStringLiteral("tvSettingRow%1").arg(i));
        m_rows.append(button);
    }

    if (m_user)
        connect(m_user, &UserController::changed, this, [this] { showUser(); });
    showUser();
}

TvSettingsTab::~TvSettingsTab() = default;

void TvSettingsTab::showUser()
{
    const bool in = m_user && m_user->loggedIn();
    m_name->setText(in ? m_user->username() : QStringLiteral("未登录"));
    m_second->setText(in ? m_user->email() : QStringLiteral("talvero"));
    m_logout->setVisible(in);
    m_version->setText(QStringLiteral("v") + (m_user ? m_user->appVersion() : QString()));
    layOut();
}

QString TvSettingsTab::nameText() const
{
    return m_name->text();
}

QString TvSettingsTab::secondText() const
{
    return m_second->text();
}

QString TvSettingsTab::versionText() const
{
    return m_version->text();
}

void TvSettingsTab::resizeEvent(QResizeEvent *)
{
    layOut();
}

void TvSettingsTab::layOut()
{
    const DesignScale s = DesignScale::of(this);
    const double left = s(Sizes::inset);
    m_card->setGeometry(
        QRectF(left, s(Sizes::cardTop), s(Sizes::cardWidth), s(Sizes::cardHeight)).toRect());
    const int side = s.px(Sizes::cardInset);
    m_card->layout()->setContentsMargins(side, 0, side, 0);
    m_logout->setFixedSize(s.px(Sizes::logoutWidth) + s.px(12),
                           s.px(Sizes::logoutHeight) + s.px(12));
    for (int i = 0; i < m_rows.size(); ++i) {
        const double x = i % 2 == 0 ? left : left + s(Sizes::cardWidth - Sizes::rowWidth);
        m_rows.at(i)->setGeometry(
            QRectF(x, s(Sizes::rowTops[i / 2]), s(Sizes::rowWidth), s(Sizes::rowHeight)).toRect());
        m_rows.at(i)->child()->layout()->setContentsMargins(side, 0, side, 0);
    }
}

} // namespace talv
