#include "screens/phone/phone_main_page.h"

#include "control/account_flows.h"
#include "nodes/main_controllers.h"
#include "screens/phone/phone_bottom_bar.h"
#include "screens/phone/phone_home_tab.h"
#include "screens/phone/phone_proxy_tab.h"
#include "screens/phone/phone_tools_tab.h"
#include "service_api/api_client.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/log_category.h"

#include <QDebug>
#include <QPainter>

namespace talv {

PhoneMainPage::PhoneMainPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PhoneMainPage"));
    setWindowTitle(objectName());
    // The tabs bind to the controllers registered now (or to the ones already registered); a
    // node controller made here for the first time starts its node subscription.
    registerMainControllers();

    // Home first: the proxy tab finds the controllers it shares with it.
    m_tabs[0] = new PhoneHomeTab([this] { showTab(1); }, this);
    m_tabs[1] = new PhoneProxyTab(this);
    m_tabs[2] = new PhoneToolsTab(this);
    m_bar = new PhoneBottomBar([this](int index) { showTab(index); }, this);
    for (int i = 0; i < 3; ++i)
        m_tabs[i]->setVisible(i == m_index);
    layOut();

    initAccountOnHome(ApiClient::instance());
}

PhoneMainPage::~PhoneMainPage() = default;

PhoneHomeTab *PhoneMainPage::homeTab() const
{
    return static_cast<PhoneHomeTab *>(m_tabs[0]);
}

void PhoneMainPage::showTab(int index)
{
    if (index == m_index || index < 0 || index > 2)
        return;
    qCDebug(uiLog).noquote() << QStringLiteral("切换到tab：") + QString::number(index);
    // The tab left keeps everything it shows; it is only hidden, so it takes no input.
    QWidget *left = m_tabs[m_index];
    const bool hadFocus = left->isAncestorOf(focusWidget());
    m_index = index;
    m_tabs[index]->show();
    left->hide();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    m_bar->setSelected(index);
}

void PhoneMainPage::resizeEvent(QResizeEvent *)
{
    layOut();
}

void PhoneMainPage::layOut()
{
    const DesignScale s = DesignScale::of(this);
    const int bar = s.px(PhoneBottomBar::designHeight);
    const QRect body(0, 0, width(), std::max(0, height() - bar));
    for (QWidget *tab : m_tabs)
        tab->setGeometry(body);
    m_bar->setGeometry(0, body.height(), width(), height() - body.height());
}

void PhoneMainPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor(0xF5, 0xF6, 0xF8));
}

} // namespace talv
