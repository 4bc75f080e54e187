#include "screens/tv/tv_main_page.h"

#include "control/account_flows.h"
#include "nodes/main_controllers.h"
#include "screens/tv/tv_home_tab.h"
#include "screens/tv/tv_page_background.h"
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
#include "ui_kit/page_slide.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/tap_filter.h"

#include <QApplication>
#include <QDebug>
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

TvMainPage::TvMainPage(QWidget *parent)
    : QWidget(parent), m_frame(new TvPageBackground(new QWidget, this)), m_content(m_frame->child())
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
    m_tabArea = new QWidget(m_content);
    m_tabArea->setObjectName(QStringLiteral("tvTabArea"));
    m_slide = new PageSlide(m_tabArea);

    m_logo = new ImageView(AppImage::asset(QStringLiteral("images/tv/tv_home_logo.png")),
                           Sizes::logo, m_content);
    m_divider = new ImageView(AppImage::asset(QStringLiteral("images/tv/tv_home_logo_line.png")),
                              Sizes::divider, m_content);
    m_title = new StyledText(mainTitleOf(0), {.color = QColor(Qt::white), .fontSize = Sizes::title},
                             m_content);
    for (int i = 0; i < 3; ++i) {
        auto *image =
            new ImageView(AppImage::asset(QString::fromLatin1(mainTabLooks[i].other)), Sizes::icon);
        const auto action = [this, i] { showTab(i); };
        auto *icon = new FocusButton(
            image, [action](QKeyEvent *) { action(); },
            {.borderRadius = 16, .spacing = QMarginsF(0, 0, 0, 0), .autofocus = i == 0}, m_content);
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
    const bool fromRight = index > m_index;
    m_index = index;
    m_title->setText(mainTitleOf(index));
    for (int i = 0; i < 3; ++i)
        m_iconImages.at(i)->setImage(AppImage::asset(
            QString::fromLatin1(i == index ? mainTabLooks[i].selected : mainTabLooks[i].other)));

    // Only the shown tab lives: the one left slides out and goes; the focus inside it moves to
    // the icon of the new tab, and nothing in it takes the focus or a press meanwhile.
    if (QWidget *leaving = m_tab) {
        if (leaving->isAncestorOf(focusWidget()))
            m_icons.at(index)->setFocus(Qt::OtherFocusReason);
        leaving->setEnabled(false);
    }
    switch (index) {
    case 0: {
        auto *home = new TvHomeTab([this] { focusProxyTab(); }, m_tabArea);
        home->setPlan(m_plan);
        m_tab = home;
        break;
    }
    case 1:
        m_tab = new TvProxyTab(m_tabArea);
        break;
    default: {
        auto *settings = new TvSettingsTab(m_tabArea);
        connect(settings, &TvSettingsTab::documentWanted, this,
                [this](TvDocumentPage::Document document) { openDocument(document); });
        m_tab = settings;
        break;
    }
    }
    layOut();
    m_slide->slideTo(m_tab, fromRight, [](QWidget *left) {
        left->hide();
        left->deleteLater();
    });
}

void TvMainPage::focusProxyTab()
{
    showTab(1);
    m_icons.at(1)->setFocus(Qt::OtherFocusReason);
}

void TvMainPage::openDocument(TvDocumentPage::Document document)
{
    if (m_document)
        return;
    // Back gives the focus to the control that opened the page, if it is still there.
    const QPointer<QWidget> returnTo = QApplication::focusWidget();
    m_document = new TvDocumentPage(document, this);
    connect(m_document, &TvDocumentPage::backRequested, this, [this, returnTo] {
        if (returnTo && isAncestorOf(returnTo))
            returnTo->setFocus(Qt::OtherFocusReason);
    });
    m_document->setGeometry(rect());
    m_document->show();
    m_document->raise();
    m_document->setFocus(Qt::OtherFocusReason);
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
    // Everything lies on the page frame, whose box is the design size at the width factor.
    m_frame->setGeometry(rect());
    const QSize box = m_frame->box().size();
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
    double iconX = box.width() - s(Sizes::barInset) - 3 * s(Sizes::icon) - 2 * s(Sizes::iconGap);
    for (FocusButton *icon : std::as_const(m_icons)) {
        icon->setGeometry(QRectF(iconX, top, s(Sizes::icon), bar).toRect());
        iconX += s(Sizes::icon) + s(Sizes::iconGap);
    }
    if (m_document)
        m_document->setGeometry(rect());
    const double tabTop = top + bar + s(Sizes::tabGap);
    m_tabArea->setGeometry(QRectF(0, tabTop, box.width(), box.height() - tabTop).toRect());
    m_slide->place();
}

} // namespace talv
