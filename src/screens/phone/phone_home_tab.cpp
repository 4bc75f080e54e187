#include "screens/phone/phone_home_tab.h"

#include "control/app_controller.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "control/speed_figures.h"
#include "nodes/mode_switch.h"
#include "nodes/node_controller.h"
#include "records/live_state.h"
#include "screens/phone/phone_connect_button.h"
#include "screens/phone/phone_mode_switch.h"
#include "screens/phone/phone_node_speed_card.h"
#include "screens/phone/phone_plan_card.h"
#include "screens/phone/qr_scan_page.h"
#include "ui_kit/app_image.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/image_view.h"
#include "ui_kit/latency_look.h"
#include "ui_kit/screen_events.h"
#include "ui_kit/tap_filter.h"

#include <QScrollArea>

#include <cmath>

namespace talv {

// Design units of the page, top to bottom.
struct PhoneHomeTab::Sizes
{
    static constexpr double width = 750;
    static constexpr double logoTop = 88;
    static constexpr double side = 36;
    static constexpr double logo = 262;
    static constexpr double logoHeight = 52;
    static constexpr double scan = 40;
    static constexpr double modeGap = 30;
    static constexpr double connect = 480;
    static constexpr double nodeGap = 10;
    static constexpr double cardSide = 32;
    static constexpr double planGap = 24;
    static constexpr double bottomGap = 40;
};

PhoneHomeTab::PhoneHomeTab(std::function<void()> onSwitchNode, QWidget *parent)
    : QWidget(parent), m_nodes(ControllerRegistry::instance().find<NodeController>())
{
    setObjectName(QStringLiteral("PhoneHomeTab"));
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("phoneHomeContent"));
    m_scroll->setWidget(m_content);
    m_scroll->setWidgetResizable(false);
    // The page's own ground shows through (the scroll area fills its page by default).
    m_content->setAutoFillBackground(false);

    m_background =
        new ImageView(AppImage::asset(QStringLiteral("images/home/home_top_background.png")),
                      Sizes::width, m_content);
    m_logo = new ImageView(AppImage::asset(QStringLiteral("images/home/home_logo.png")),
                           Sizes::logo, m_content);
    m_scan = new ImageView(AppImage::asset(QStringLiteral("images/home/home_scan.png")),
                           Sizes::scan, m_content);
    m_scan->setObjectName(QStringLiteral("phoneHomeScan"));
    // The code scanner opens above the main page.
    TapFilter::attach(m_scan, [this] { ScreenEvents::instance().openPage(new QrScanPage(this)); });
    // The connect button lies below the switch and the node card: its pulse may reach under them.
    m_connect = new PhoneConnectButton(m_content);
    m_mode = new PhoneModeSwitch([this](int index) { selectMode(index); }, m_content);
    m_nodeCard = new PhoneNodeSpeedCard(
        [onSwitchNode = std::move(onSwitchNode)] {
            if (onSwitchNode)
                onSwitchNode();
        },
        m_content);
    m_planCard = new PhonePlanCard(m_content);

    if (m_nodes) {
        m_mode->setSelected(m_nodes->modeIndex());
        connect(&m_nodes->modeSwitch(), &ModeSwitch::switched, m_mode,
                &PhoneModeSwitch::setSelected);
        connect(m_nodes, &NodeController::changed, this, [this] { showNodes(); });
        connect(m_nodes, &NodeController::displayLatencyChanged, this, [this] { showNodes(); });
    }
    showNodes();
    // The speeds follow the traffic: every new sample, and the stop that clears them.
    if (AppController *app = GlobalState::instance().appController()) {
        if (LiveState *live = app->holders().liveState) {
            m_nodeCard->setSpeeds(SpeedFigures::of(*live));
            connect(live, &LiveState::changed, m_nodeCard,
                    [this, live] { m_nodeCard->setSpeeds(SpeedFigures::of(*live)); });
        }
    }
    layOut();
}

PhoneHomeTab::~PhoneHomeTab() = default;

void PhoneHomeTab::selectMode(int index)
{
    // A switch that did not happen leaves the switch at the mode in use.
    if (!m_nodes || !m_nodes->modeSwitch().select(index))
        m_mode->setSelected(m_nodes ? m_nodes->modeIndex() : 0);
}

void PhoneHomeTab::showNodes()
{
    m_nodeCard->setNode(m_nodes ? m_nodes->selectedProxy() : std::nullopt);
    m_nodeCard->setLatency(
        LatencyLook::of(m_nodes ? m_nodes->displayLatency() : 0, LatencyLook::Form::phoneCard));
}

void PhoneHomeTab::resizeEvent(QResizeEvent *)
{
    layOut();
}

void PhoneHomeTab::layOut()
{
    const DesignScale s = DesignScale::of(this);
    // No frame and no scroll bars: the page is as wide as the tab.
    m_scroll->setGeometry(rect());
    const int width = this->width();
    const auto centred = [width](QWidget *widget, double top) {
        const QSize size = widget->sizeHint();
        widget->setGeometry(QRect(QPoint((width - size.width()) / 2, int(top)), size));
    };

    m_background->setGeometry(QRect(QPoint(0, 0), m_background->sizeHint()));
    double y = s(Sizes::logoTop);
    const double row = s(Sizes::logoHeight);
    const QSize logo = m_logo->sizeHint();
    m_logo->setGeometry(QRect(QPoint(s.px(Sizes::side), int(y + (row - logo.height()) / 2)), logo));
    const QSize scan = m_scan->sizeHint();
    m_scan->setGeometry(
        QRect(QPoint(width - s.px(Sizes::side) - scan.width(), int(y + (row - scan.height()) / 2)),
              scan));
    y += row + s(Sizes::modeGap);
    centred(m_mode, y);
    y += m_mode->height();
    // The button's box has room for its pulse around the face.
    const int connectBox = m_connect->sizeHint().height();
    centred(m_connect, y + (s(Sizes::connect) - connectBox) / 2);
    y += s(Sizes::connect) + s(Sizes::nodeGap);
    const int cardWidth = width - 2 * s.px(Sizes::cardSide);
    m_nodeCard->setGeometry(s.px(Sizes::cardSide), int(y), cardWidth,
                            s.px(PhoneNodeSpeedCard::designHeight));
    y += m_nodeCard->height() + s(Sizes::planGap);
    m_planCard->setGeometry(s.px(Sizes::cardSide), int(y), cardWidth,
                            s.px(PhonePlanCard::designHeight));
    y += m_planCard->height() + s(Sizes::bottomGap);
    m_content->resize(width, int(std::ceil(y)));
}

} // namespace talv
