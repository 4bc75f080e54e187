#include "screens/desktop/desktop_home_page.h"

#include "base/timings.h"
#include "control/account_flows.h"
#include "control/app_controller.h"
#include "control/connection_session.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "control/plan_figures.h"
#include "control/speed_figures.h"
#include "nodes/mode_switch.h"
#include "nodes/node_controller.h"
#include "nodes/region_table.h"
#include "records/enum_traits.h"
#include "records/live_state.h"
#include "screens/desktop/desktop_connect_button.h"
#include "screens/desktop/desktop_dropdown.h"
#include "screens/desktop/desktop_plan_card.h"
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/overlay_requests.h"
#include "service_api/plan_summary.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/latency_look.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace talv {

// Design units of the page.
struct DesktopHomePage::Sizes
{
    static constexpr double cardWidth = 850;
    static constexpr double cardHeight = 418;
    static constexpr double cardRadius = 16;
    static constexpr double planGap = 20;
    static constexpr double planHeight = 156;
    static constexpr double topGap = 36;
    static constexpr double button = 160;
    static constexpr double buttonGap = 36;
    static constexpr double rowHeight = 40;
    static constexpr double pillInset = 24;
    static constexpr double pillLabel = 16;
    static constexpr double pillGap = 10;
    static constexpr double flagWidth = 32;
    static constexpr double flagHeight = 22;
    static constexpr double flagRadius = 4;
    static constexpr double flagGap = 8;
    static constexpr double nodeText = 18;
    static constexpr double linkGap = 20;
    static constexpr double linkIcon = 16;
    static constexpr double linkIconGap = 2;
    static constexpr double linkText = 16;
    static constexpr double modeGap = 20;
    static constexpr double modeBox = 160;
    static constexpr double dropdownWidth = 161;
    static constexpr double figuresGap = 35;
    static constexpr double figureWidth = 114;
    static constexpr double figureGap = 120;
    static constexpr double figureIcon = 20;
    static constexpr double figureIconGap = 6;
    static constexpr double figureLabel = 16;
    static constexpr double figureLineGap = 15;
    static constexpr double figureValue = 28;
    static constexpr double figureUnit = 16;
};

namespace {

const QColor homeDimmed(255, 255, 255, 0xB3);

} // namespace

struct DesktopHomePage::PillGeometry
{
    QRectF pill;
    double labelWidth = 0;
    double nameWidth = 0;
    QRectF link;
};

DesktopHomePage::DesktopHomePage(std::function<void()> showProxyTab, QWidget *parent)
    : QWidget(parent), m_showProxyTab(std::move(showProxyTab)),
      m_nodes(ControllerRegistry::instance().find<NodeController>()),
      m_session(ConnectionSession::inUse())
{
    setObjectName(QStringLiteral("DesktopHomePage"));
    m_button = new DesktopConnectButton([this] { onStart(); }, [this] { onStop(); }, this);
    m_dropdown =
        new DesktopDropdown({.labels = {QStringLiteral("智能模式"), QStringLiteral("全局模式")},
                             .width = Sizes::dropdownWidth,
                             .onChanged = [this](int index) { onModeChanged(index); }},
                            this);
    m_planCard = new DesktopPlanCard(this);
    if (m_nodes) {
        m_dropdown->setSelectedIndex(m_nodes->modeIndex());
        connect(&m_nodes->modeSwitch(), &ModeSwitch::switched, m_dropdown,
                &DesktopDropdown::setSelectedIndex);
        // The pill's width follows the node name: the drop-down moves beside it.
        connect(m_nodes, &NodeController::changed, this, [this] {
            layOut();
            update();
        });
        connect(m_nodes, &NodeController::displayLatencyChanged, this,
                qOverload<>(&QWidget::update));
    }
    if (m_session) {
        m_session->setFormSteps(ConnectionSession::desktopSteps());
        // A page shown afresh shows the connection as it is.
        showSessionStatus();
        connect(m_session, &ConnectionSession::statusChanged, m_button,
                &DesktopConnectButton::setStatus);
    }

    // Every plan load that succeeds shows here, also one tried again by a press elsewhere.
    connect(&AccountState::instance(), &AccountState::planLoaded, this,
            [this](const PlanSummary &plan) { m_planCard->setPlan(PlanFigures::of(plan)); });
    loadPlan();
    // The speeds follow the live state: every new sample, and the stop that clears them.
    if (AppController *controller = GlobalState::instance().appController()) {
        if (LiveState *live = controller->holders().liveState) {
            m_speeds = SpeedFigures::of(*live);
            connect(live, &LiveState::changed, this, [this, live] {
                const SpeedFigures speeds = SpeedFigures::of(*live);
                if (speeds == m_speeds)
                    return;
                m_speeds = speeds;
                update();
            });
        }
    }
}

DesktopHomePage::~DesktopHomePage() = default;

void DesktopHomePage::onStart()
{
    if (m_session)
        m_session->start();
    showSessionStatus();
}

void DesktopHomePage::onStop()
{
    if (m_session)
        m_session->stop();
    showSessionStatus();
}

void DesktopHomePage::showSessionStatus()
{
    m_button->setStatus(m_session ? m_session->status() : SDConnectStatus::wait);
}

void DesktopHomePage::onModeChanged(int index)
{
    // A switch that did not happen leaves the header at the mode in use.
    if (!m_nodes || !m_nodes->modeSwitch().select(index))
        m_dropdown->setSelectedIndex(m_nodes ? m_nodes->modeIndex() : 0);
}

void DesktopHomePage::loadPlan()
{
    // The card follows the account state's announcement; a failed load is tried again by the
    // next connect press or refresh.
    PlanSummary::load(ApiClient::instance(), this, [](const Result<PlanSummary> &summary) {
        if (summary.ok())
            refreshAccountServices(ApiClient::instance());
    });
}

SpeedFigures DesktopHomePage::readSpeeds()
{
    AppController *controller = GlobalState::instance().appController();
    if (!controller || !controller->holders().liveState)
        return {};
    return SpeedFigures::of(*controller->holders().liveState);
}

QString DesktopHomePage::currentNodeText() const
{
    if (m_nodes && m_nodes->selectedProxy())
        return m_nodes->selectedProxy()->name;
    return QStringLiteral("默认");
}

LatencyLook DesktopHomePage::latencyLook() const
{
    return LatencyLook::of(m_nodes ? std::optional<int>(m_nodes->displayLatency()) : std::nullopt,
                           LatencyLook::Form::desktop);
}

QString DesktopHomePage::latencyText() const
{
    return latencyLook().text();
}

QRectF DesktopHomePage::statusCardRect() const
{
    const DesignScale s = DesignScale::of(this);
    const double total = s(Sizes::cardHeight) + s(Sizes::planGap) + s(Sizes::planHeight);
    const double top = std::max(0.0, (height() - total) / 2);
    return {(width() - s(Sizes::cardWidth)) / 2, top, s(Sizes::cardWidth), s(Sizes::cardHeight)};
}

DesktopHomePage::PillGeometry DesktopHomePage::pillGeometry() const
{
    const DesignScale s = DesignScale::of(this);
    QFont font = appTextStyle({.fontSize = s(Sizes::pillLabel)}).font(this->font());
    PillGeometry g;
    g.labelWidth = QFontMetricsF(font).horizontalAdvance(QStringLiteral("当前节点："));
    const double linkTextWidth = QFontMetricsF(font).horizontalAdvance(QStringLiteral("切换"));
    font = appTextStyle({.fontSize = s(Sizes::nodeText)}).font(this->font());
    g.nameWidth = QFontMetricsF(font).horizontalAdvance(currentNodeText());
    const double linkWidth = s(Sizes::linkIcon) + s(Sizes::linkIconGap) + linkTextWidth;
    const double content = g.labelWidth + s(Sizes::pillGap) + s(Sizes::flagWidth) +
                           s(Sizes::flagGap) + g.nameWidth + s(Sizes::linkGap) + linkWidth;
    const double pillWidth = content + 2 * s(Sizes::pillInset);
    const double rowWidth = pillWidth + s(Sizes::modeGap) + s(Sizes::modeBox);
    const QRectF card = statusCardRect();
    const double top = card.top() + s(Sizes::topGap) + s(Sizes::button) + s(Sizes::buttonGap);
    g.pill = QRectF(card.center().x() - rowWidth / 2, top, pillWidth, s(Sizes::rowHeight));
    g.link = QRectF(g.pill.right() - s(Sizes::pillInset) - linkWidth, top, linkWidth,
                    s(Sizes::rowHeight));
    return g;
}

QRect DesktopHomePage::switchLinkRect() const
{
    return pillGeometry().link.toRect();
}

void DesktopHomePage::resizeEvent(QResizeEvent *)
{
    layOut();
}

void DesktopHomePage::layOut()
{
    const DesignScale s = DesignScale::of(this);
    const QRectF card = statusCardRect();
    m_button->setGeometry(QRectF(card.center().x() - s(Sizes::button) / 2,
                                 card.top() + s(Sizes::topGap), s(Sizes::button), s(Sizes::button))
                              .toRect());
    const PillGeometry g = pillGeometry();
    // The drop-down is 161 wide in a mode box of 160: the box wins.
    m_dropdown->setGeometry(QRectF(g.pill.right() + s(Sizes::modeGap), g.pill.top(),
                                   s(Sizes::modeBox), s(Sizes::rowHeight))
                                .toRect());
    m_planCard->setGeometry(QRectF(card.left(), card.bottom() + s(Sizes::planGap),
                                   s(Sizes::cardWidth), s(Sizes::planHeight))
                                .toRect());
}

void DesktopHomePage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const DesignScale s = DesignScale::of(this);
    const double dpr = devicePixelRatioF();
    const QRectF card = statusCardRect();
    p.setPen(Qt::NoPen);
    p.setBrush(AppPalette::cardFill);
    p.drawRoundedRect(card, s(Sizes::cardRadius), s(Sizes::cardRadius));

    // The current-node pill.
    const PillGeometry g = pillGeometry();
    p.setBrush(AppPalette::pillFill);
    p.drawRoundedRect(g.pill, g.pill.height() / 2, g.pill.height() / 2);
    double x = g.pill.left() + s(Sizes::pillInset);
    const double mid = g.pill.center().y();
    appTextStyle({.color = homeDimmed, .fontSize = s(Sizes::pillLabel)}).applyTo(p);
    p.drawText(QRectF(x, g.pill.top(), g.labelWidth + 1, g.pill.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("当前节点："));
    x += g.labelWidth + s(Sizes::pillGap);
    const QString node = currentNodeText();
    const AppImage flag = AppImage::flag(RegionTable::flagOf(node));
    const QRectF flagBox(x, mid - s(Sizes::flagHeight) / 2, s(Sizes::flagWidth),
                         s(Sizes::flagHeight));
    if (!flag.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(flagBox, s(Sizes::flagRadius), s(Sizes::flagRadius));
        p.save();
        p.setClipPath(clip);
        const QImage picture = flag.image();
        p.drawImage(flagBox, picture);
        p.restore();
    }
    x += flagBox.width() + s(Sizes::flagGap);
    appTextStyle({.color = Qt::white, .fontSize = s(Sizes::nodeText)}).applyTo(p);
    p.drawText(QRectF(x, g.pill.top(), g.nameWidth + 1, g.pill.height()),
               Qt::AlignLeft | Qt::AlignVCenter, node);
    const AppImage linkIcon = AppImage::cached(QStringLiteral("pc_home_qiehuan.png"));
    const QSizeF linkSize = linkIcon.sizeAt(s(Sizes::linkIcon));
    if (!linkSize.isEmpty())
        p.drawPixmap(QRectF(QPointF(g.link.left(), mid - linkSize.height() / 2), linkSize),
                     linkIcon.pixmap(s(Sizes::linkIcon), dpr), QRectF());
    appTextStyle({.color = AppPalette::accent, .fontSize = s(Sizes::linkText)}).applyTo(p);
    p.drawText(QRectF(g.link.left() + s(Sizes::linkIcon) + s(Sizes::linkIconGap), g.link.top(),
                      g.link.width(), g.link.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("切换"));

    // The three figures.
    const LatencyLook latency = latencyLook();
    struct Figure
    {
        const char *icon;
        QString label;
        QString value;
        QString unit;
    };
    const Figure figures[] = {
        {"pc_home_net.png", QStringLiteral("网络延迟"), latency.number, latency.unit},
        {"pc_home_shangxing.png", QStringLiteral("上行速率"), m_speeds.uploadSpeed,
         m_speeds.uploadUnit},
        {"pc_home_xiaxing.png", QStringLiteral("下行速率"), m_speeds.downloadSpeed,
         m_speeds.downloadUnit},
    };
    const double rowWidth = 3 * s(Sizes::figureWidth) + 2 * s(Sizes::figureGap);
    const double top = g.pill.bottom() + s(Sizes::figuresGap);
    for (int i = 0; i < 3; ++i) {
        const Figure &f = figures[i];
        const double left =
            card.center().x() - rowWidth / 2 + i * (s(Sizes::figureWidth) + s(Sizes::figureGap));
        const AppImage icon = AppImage::cached(QString::fromLatin1(f.icon));
        const QSizeF iconSize = icon.sizeAt(s(Sizes::figureIcon));
        appTextStyle({.color = homeDimmed, .fontSize = s(Sizes::figureLabel)}).applyTo(p);
        const double headHeight = std::max(QFontMetricsF(p.font()).height(), iconSize.height());
        if (!iconSize.isEmpty())
            p.drawPixmap(
                QRectF(QPointF(left, top + (headHeight - iconSize.height()) / 2), iconSize),
                icon.pixmap(s(Sizes::figureIcon), dpr), QRectF());
        const double labelLeft = left + s(Sizes::figureIcon) + s(Sizes::figureIconGap);
        p.drawText(QRectF(labelLeft, top, s(Sizes::figureWidth) * 2, headHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, f.label);
        // Value and unit on a common baseline.
        const double valueTop = top + headHeight + s(Sizes::figureLineGap);
        const QColor valueColour = i == 0 ? latency.color : QColor(Qt::white);
        appTextStyle({.color = valueColour, .fontSize = s(Sizes::figureValue), .fontWeight = 500})
            .applyTo(p);
        const QFontMetricsF valueMetrics(p.font());
        const double baseline = valueTop + valueMetrics.ascent();
        p.drawText(QPointF(left, baseline), f.value);
        const double unitLeft = left + valueMetrics.horizontalAdvance(f.value) + 2;
        appTextStyle({.color = homeDimmed, .fontSize = s(Sizes::figureUnit)}).applyTo(p);
        p.drawText(QPointF(unitLeft, baseline), f.unit);
    }
}

void DesktopHomePage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton &&
        switchLinkRect().contains(event->position().toPoint()) && m_showProxyTab)
        m_showProxyTab();
}

} // namespace talv
