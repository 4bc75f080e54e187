#include "screens/tv/tv_main_page.h"

#include "control/account_flows.h"
#include "nodes/main_controllers.h"
#include "screens/tv/tv_home_tab.h"
#include "screens/tv/tv_proxy_tab.h"
#include "screens/tv/tv_settings_tab.h"
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/plan_summary.h"
#include "ui_kit/app_image.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/focus_traversal.h"
#include "ui_kit/image_view.h"
#include "ui_kit/log_category.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/tap_filter.h"

#include <QDebug>
#include <QPainter>
#include <QPointer>

namespace talv {

struct TvMainPage::Sizes
{
    static constexpr double barTop = 40;
    static constexpr double barHeight = 58;
    static constexpr double barInset = 48;
    static constexpr double logo = 220;
    static constexpr double divider = 2;
    static constexpr double dividerHeight = 30;
    static constexpr double gap = 16;
    static constexpr double title = 24;
    static constexpr double icon = 58;
    static constexpr double iconGap = 35;
    static constexpr double tabGap = 36;
};

namespace {

struct mainTabLook
{
    const char *selected;
    const char *other;
};

const mainTabLook mainTabLooks[] = {
    {"images/tv/tv_tab_home_yellow.png", "images/tv/tv_tab_home_gray.png"},
    {"images/tv/tv_tab_proxy_yellow.png", "images/tv/tv_tab_proxy_gray.png"},
    {"images/tv/tv_tab_setting_yellow.png", "images/tv/tv_tab_setting_gray.png"},
};

QString mainTitleOf(int index)
{
    switch (index) {
    case 1:
        return QStringLiteral("代理");
    case 2:
        return QStringLiteral("工具");
    default:
        return QStringLiteral("首页");
    }
}

} // namespace

TvMainPage::TvMainPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TvMainPage"));
    setWindowTitle(objectName());
    // The tabs bind to the controllers registered now (or to the ones already registered); a
    // node controller made here for the first time starts its node subscription.
    registerMainControllers();
    // Nothing is focused until the home icon takes the focus by itself; the arrows move it among
    // the page's controls from wherever it is, the page itself included.
    setFocusPolicy(Qt::StrongFocus);
    new FocusTraversal(this);

    m_logo = new ImageView(AppImage::asset(QStringLiteral("images/tv/tv_home_logo.png")),
                           Sizes::logo, this);
    m_divider = new ImageView(AppImage::asset(QStringLiteral("images/tv/tv_home_logo_line.png")),
                              Sizes::divider, this);
    m_title = new StyledText(mainTitleOf(0), {.color = QColor(Qt::white), .fontSize = Sizes::title},
                             this);
    for (int i = 0; i < 3; ++i) {
        auto *image =
            new ImageView(AppImage::asset(QString::fromLatin1(mainTabLooks[i].other)), Sizes::icon);
        const auto action = [this, i] { showTab(i); };
        auto *icon = new FocusButton(
            image, [action](QKeyEvent *) { action(); },
            {.borderRadius = 16, .spacing = QMarginsF(0, 0, 0, 0), .autofocus = i == 0}, this);
        TapFilter::attach(image, action);
        icon->setObjectName(QStringLiteral("tvTabIcon%1").arg(i));
        m_icons.append(icon);
        m_iconImages.append(image);
    }
    showTab(0);
    loadPlanAndProfile();
}

TvMainPage::~TvMainPage() = default;

QString TvMainPage::title() const
{
    return m_title->text();
}

void TvMainPage::showTab(int index)
{
    if (index == m_index || index < 0 || index > 2)
        return;
    if (m_index != -1)
        qCDebug(uiLog).noquote() << QStringLiteral("监听到index的变化：") + QString::number(index);
    m_index = index;
    m_title->setText(mainTitleOf(index));
    for (int i = 0; i < 3; ++i)
        m_iconImages.at(i)->setImage(AppImage::asset(
            QString::fromLatin1(i == index ? mainTabLooks[i].selected : mainTabLooks[i].other)));

    // Only the shown tab lives: the one left goes, with the focus inside it.
    if (m_tab) {
        if (m_tab->isAncestorOf(focusWidget()))
            m_icons.at(index)->setFocus(Qt::OtherFocusReason);
        m_tab->hide();
        m_tab->deleteLater();
    }
    switch (index) {
    case 0: {
        auto *home = new TvHomeTab([this] { focusProxyTab(); }, this);
        home->setPlan(m_plan);
        m_tab = home;
        break;
    }
    case 1:
        m_tab = new TvProxyTab(this);
        break;
    default:
        m_tab = new TvSettingsTab(this);
        break;
    }
    layOut();
    m_tab->show();
}

void TvMainPage::focusProxyTab()
{
    showTab(1);
    m_icons.at(1)->setFocus(Qt::OtherFocusReason);
}

void TvMainPage::loadPlanAndProfile()
{
    QPointer<TvMainPage> self(this);
    PlanSummary::load(ApiClient::instance(), this, [self](const Result<PlanSummary> &summary) {
        if (!summary.ok())
            return;
        if (self) {
            self->m_plan = PlanFigures::of(summary.value());
            if (auto *home = qobject_cast<TvHomeTab *>(self->m_tab))
                home->setPlan(self->m_plan);
        }
        if (AccountState::instance().planActive())
            fetchServiceProfile(ApiClient::instance());
    });
}

void TvMainPage::resizeEvent(QResizeEvent *)
{
    layOut();
}

void TvMainPage::layOut()
{
    const DesignScale s = DesignScale::of(this);
    const double top = s(Sizes::barTop);
    const double bar = s(Sizes::barHeight);
    double x = s(Sizes::barInset);
    const QSize logo = m_logo->sizeHint();
    m_logo->setGeometry(
        QRect(int(x), int(top + (bar - logo.height()) / 2), logo.width(), logo.height()));
    x += logo.width() + s(Sizes::gap);
    m_divider->setGeometry(QRectF(x, top + (bar - s(Sizes::dividerHeight)) / 2,
                                  std::max(1.0, s(Sizes::divider)), s(Sizes::dividerHeight))
                               .toRect());
    x += s(Sizes::divider) + s(Sizes::gap);
    m_title->setGeometry(QRectF(x, top, s(300), bar).toRect());
    double iconX = width() - s(Sizes::barInset) - 3 * s(Sizes::icon) - 2 * s(Sizes::iconGap);
    for (FocusButton *icon : std::as_const(m_icons)) {
        icon->setGeometry(QRectF(iconX, top, s(Sizes::icon), bar).toRect());
        iconX += s(Sizes::icon) + s(Sizes::iconGap);
    }
    if (m_tab) {
        const double tabTop = top + bar + s(Sizes::tabGap);
        m_tab->setGeometry(QRectF(0, tabTop, width(), height() - tabTop).toRect());
    }
}

void TvMainPage::paintEvent(QPaintEvent *)
{
    // The television background, drawn at its own scale and centred.
    QPainter p(this);
    p.fillRect(rect(), QColor(0x0B, 0x0E, 0x16));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const AppImage background = AppImage::asset(QStringLiteral("images/tv/tv_background.png"));
    const QSizeF size = background.sizeAt(DesignScale::of(this)(1280));
    if (!size.isEmpty())
        p.drawPixmap(
            QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size),
            background.pixmap(DesignScale::of(this)(1280), devicePixelRatioF()), QRectF());
}

} // namespace talv
