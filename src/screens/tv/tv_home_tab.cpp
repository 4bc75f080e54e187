/*
 * Builds the cards of a television home screen and places them by hand at the current design
 * scale. Presses leave through the connection session, the mode switch and a callback. None of
 * them changes what is shown, which comes back through signals to showStatus, showNodes and
 * showSpeeds. The node controller and the session may be missing, and the tab then shows its
 * defaults and ignores the presses meant for them. layOut reaches into each card, so the widgets
 * must exist before setPlan, showSpeeds or a resize calls it.
 */
#include "screens/tv/tv_home_tab.h"

#include "control/app_controller.h"
#include "control/connection_session.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "nodes/mode_switch.h"
#include "nodes/node_controller.h"
#include "nodes/region_table.h"
#include "records/live_state.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/card.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/image_view.h"
#include "ui_kit/progress_bar.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/tap_filter.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace talv {

// Design units of the tab's area.
struct TvHomeTab::Sizes
{
    static constexpr double left = 48;
    static constexpr double top = 5;
    static constexpr double connectWidth = 420;
    static constexpr double connectHeight = 491;
    static constexpr double ring = 268;
    // The right column starts where the connect card ends plus one gap: 48 + 420 + 24 = 492. Its
    // 740 are two small cards and the gap between them, 358 + 24 + 358, and it ends at 1232. These
    // are written out as numbers, so a change to one of the parts has to be carried over by hand.
    static constexpr double columnLeft = 492;
    static constexpr double columnWidth = 740;
    static constexpr double smallCard = 358;
    static constexpr double smallCardHeight = 256;
    static constexpr double gap = 24;
    static constexpr double planHeight = 210;
    static constexpr double cardInset = 32;
    static constexpr double titleTop = 34;
    static constexpr double title = 28;
    // Title top, title line and a gap, 90 in sum, counted from the card's top edge.
    static constexpr double optionsTop = 34 + 40 + 16;
    static constexpr double optionWidth = 270;
    static constexpr double optionHeight = 52;
    // The height both options span together, not the height of one: layOut puts the second option
    // at its lower end.
    static constexpr double optionsHeight = 140;
    // Counted from the card's inset, not from its edge: the switch button starts at 32 + 170 = 202
    // and ends at 314 of the card's 358.
    static constexpr double switchLeft = 170;
    static constexpr double switchTop = 28;
    static constexpr double switchWidth = 112;
    static constexpr double switchHeight = 44;
    static constexpr double nodeTop = 115;
    static constexpr double flagWidth = 40;
    static constexpr double flagGap = 16;
    static constexpr double rowGap = 12;
    static constexpr double speedRowBottom = 30;
    static constexpr double speedRowHeight = 40;
    static constexpr double barWidth = 510;
    static constexpr double barHeight = 12;
};

namespace {

const QColor homeDimmed(255, 255, 255, 0x8C);
const QColor homeDarkCard(0x1E, 0x24, 0x33, 0xCC);
const QColor homeOptionOn(0x30, 0xD1, 0x58);

// The waiting text stands after the switch, so a value outside the enumerators gets it too. With
// no default case, a compiler that checks enum switches can point out a newly added status here.
QString homeLabelOf(SDConnectStatus status)
{
    switch (status) {
    case SDConnectStatus::connected:
        return QStringLiteral("断开连接");
    case SDConnectStatus::connecting:
        return QStringLiteral("连接中...");
    case SDConnectStatus::wait:
        break;
    }
    return QStringLiteral("一键加速");
}

// Has the same shape as homeLabelOf: waiting falls through to the gray picture. A new status needs
// a case in both functions.
QString homeRingOf(SDConnectStatus status)
{
    switch (status) {
    case SDConnectStatus::connected:
        return QStringLiteral("images/tv/tv_home_circle_green.png");
    case SDConnectStatus::connecting:
        return QStringLiteral("images/tv/tv_home_circle_yellow.png");
    case SDConnectStatus::wait:
        break;
    }
    return QStringLiteral("images/tv/tv_home_circle_gray.png");
}

// A focus button around `child` whose select key and tap both run `action`.
FocusButton *homeControl(QWidget *child, const std::function<void()> &action, double radius,
                         QWidget *parent)
{
    // The key event is dropped, because the action is the same whichever key event brought it. The
    // lambda holds its own copy of the action, so the caller's temporary may end with the call.
    auto *button = new FocusButton(
        child, [action](QKeyEvent *) { action(); },
        {.borderRadius = radius, .spacing = QMarginsF(0, 0, 0, 0)}, parent);
    TapFilter::attach(child, action);
    return button;
}

} // namespace

// Widgets are made first, then the plan is filled in, and only then are the sources of nodes,
// connection and speed connected. The order matters because the calls that fill in the figures
// also lay out the whole tab.
TvHomeTab::TvHomeTab(std::function<void()> onSwitchNode, QWidget *parent)
    : QWidget(parent), m_onSwitchNode(std::move(onSwitchNode)),
      m_nodes(ControllerRegistry::instance().find<NodeController>()),
      m_session(ConnectionSession::inUse())
{
    setObjectName(QStringLiteral("TvHomeTab"));

    // The connect card; the ring's place shows the status picture and its label.
    auto *connectFace = new Card(Card::Look{.fill = homeDarkCard, .radius = 12});
    m_ring = new ImageView(AppImage::asset(homeRingOf(m_status)), Sizes::ring, connectFace);
    m_connectLabel = new StyledText(homeLabelOf(m_status),
                                    {.color = QColor(Qt::white), .fontSize = 24, .fontWeight = 700},
                                    connectFace);
    // The label gets the full width of the card in layOut, so this alignment is what centres it. A
    // text of another length therefore needs no new layout.
    m_connectLabel->setAlignment(Qt::AlignCenter);
    m_connect = homeControl(
        connectFace, [this] { toggleConnection(); }, 12, this);
    m_connect->setObjectName(QStringLiteral("tvConnectCard"));

    // Mode card.
    m_modeCard = new Card(Card::Look{.fill = homeDarkCard, .radius = 12}, this);
    m_modeTitle =
        new StyledText(QStringLiteral("切换模式"),
                       {.color = QColor(Qt::white), .fontSize = 28, .fontWeight = 700}, m_modeCard);
    const QString modeNames[] = {QStringLiteral("智能模式"), QStringLiteral("全局模式")};
    // The loop index is also the index passed to the mode switch and the one compared with
    // modeIndex() in showNodes, so the order of the names is bound to those numbers: 0 is 智能模式 and
    // 1 is 全局模式.
    for (int i = 0; i < 2; ++i) {
        // The selected option's fill lies under its text.
        auto *face = new QWidget;
        auto *stack = new QGridLayout(face);
        stack->setContentsMargins(0, 0, 0, 0);
        m_modeOptions[i] = new Card(Card::Look{.fill = homeOptionOn, .radius = 8}, face);
        m_modeTexts[i] = new StyledText(modeNames[i], {.fontSize = 20}, face);
        m_modeTexts[i]->setAlignment(Qt::AlignCenter);
        // Both widgets share one grid cell and so overlap. The fill is created before the text and
        // stays beneath it, and hiding the fill leaves the text in its place.
        stack->addWidget(m_modeOptions[i], 0, 0);
        stack->addWidget(m_modeTexts[i], 0, 0);
        // The index is captured by value, since the loop variable is gone by the time an option is
        // pressed.
        m_modes[i] = homeControl(
            face, [this, i] { selectMode(i); }, 8, m_modeCard);
        m_modes[i]->setObjectName(QStringLiteral("tvModeOption%1").arg(i));
    }

    // Node card.
    m_nodeCard = new Card(Card::Look{.fill = homeDarkCard, .radius = 12}, this);
    m_nodeTitle =
        new StyledText(QStringLiteral("当前节点"),
                       {.color = QColor(Qt::white), .fontSize = 28, .fontWeight = 700}, m_nodeCard);
    auto *switchFace = new Card(Card::Look{.fill = AppPalette::goldStart, .radius = 100});
    auto *switchText =
        new StyledText(QStringLiteral("切换节点"),
                       {.color = QColor(0x1E, 0x24, 0x33), .fontSize = 18}, switchFace);
    switchText->setAlignment(Qt::AlignCenter);
    auto *switchLayout = new QVBoxLayout(switchFace);
    switchLayout->setContentsMargins(0, 0, 0, 0);
    switchLayout->addWidget(switchText);
    m_switchNode = homeControl(
        switchFace,
        [this] {
            // An empty std::function throws when it is called, so a tab made without a callback
            // ignores the press.
            if (m_onSwitchNode)
                m_onSwitchNode();
        },
        100, m_nodeCard);
    m_switchNode->setObjectName(QStringLiteral("tvSwitchNode"));
    m_flag = new ImageView(AppImage::flag(RegionTable::flagOf(std::nullopt)), Sizes::flagWidth,
                           m_nodeCard);
    m_nodeName =
        new StyledText(QString(), {.color = QColor(Qt::white), .fontSize = 24}, m_nodeCard);
    m_speedIcon = new ImageView(AppImage::asset(QStringLiteral("images/tv/tv_download_speed.png")),
                                26, m_nodeCard);
    m_speedLabel = new StyledText(QStringLiteral("下行速度"),
                                  {.color = QColor(Qt::white), .fontSize = 20}, m_nodeCard);
    m_speedValue = new StyledText(
        QString(), {.color = QColor(Qt::white), .fontSize = 32, .fontWeight = 700}, m_nodeCard);
    m_speedUnit =
        new StyledText(QString(), {.color = QColor(Qt::white), .fontSize = 18}, m_nodeCard);

    // Plan card.
    m_planCard = new Card(Card::Look{.fill = homeDarkCard, .radius = 12}, this);
    m_planTitle =
        new StyledText(QStringLiteral("套餐信息"),
                       {.color = QColor(Qt::white), .fontSize = 28, .fontWeight = 700}, m_planCard);
    m_planIcon = new ImageView(AppImage::asset(QStringLiteral("images/tv/tv_user_taocan.png")), 24,
                               m_planCard);
    m_planName = new StyledText(
        QString(), {.color = QColor(Qt::white), .fontSize = 20, .fontWeight = 300}, m_planCard);
    m_planDivider = new ImageView(
        AppImage::asset(QStringLiteral("images/tv/tv_home_logo_line.png")), 1, m_planCard);
    m_expire = new StyledText(
        QString(), {.color = QColor(Qt::white), .fontSize = 20, .fontWeight = 300}, m_planCard);
    m_usage = new ProgressBar(m_planCard);
    m_usageText = new StyledText(QString(), {.color = homeDimmed, .fontSize = 20}, m_planCard);
    m_usageText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Must come after the last widget is created: setPlan ends in layOut, which uses the widgets
    // of all four cards.
    setPlan(PlanFigures{});

    if (m_nodes) {
        // The selected node and the mode are announced by different objects, and both lead to
        // showNodes, which reads the two afresh. With the tab as context, the connections end when
        // it is destroyed.
        connect(m_nodes, &NodeController::changed, this, [this] { showNodes(); });
        connect(&m_nodes->modeSwitch(), &ModeSwitch::switched, this, [this] { showNodes(); });
    }
    // Called outside the check so that a tab without a node controller still gets its defaults:
    // option 0 selected and the name 默认.
    showNodes();
    if (m_session) {
        // No step of the television form's own around a start or a stop.
        m_session->setFormSteps({});
        // A tab shown afresh shows the connection as it is.
        m_session->follow(this, [this](SDConnectStatus status) { showStatus(status); });
    }
    // The download speed follows the traffic: every new sample, and the stop that clears them.
    SpeedFigures speeds;
    if (AppController *app = GlobalState::instance().appController()) {
        // The captured pointer is also the sender of the signal, so the lambda runs only as long
        // as that object exists. The figures are read once here because the signal reports later
        // changes only.
        if (LiveState *live = app->holders().liveState) {
            speeds = SpeedFigures::of(*live);
            connect(live, &LiveState::changed, this,
                    [this, live] { showSpeeds(SpeedFigures::of(*live)); });
        }
    }
    // Without a live state this shows default-made figures. It also lays the tab out again, now
    // with the speed texts set.
    showSpeeds(speeds);
}

TvHomeTab::~TvHomeTab() = default;

// Reached by the select key and by a tap. The label is left alone here and changes when the
// session reports a status to showStatus.
void TvHomeTab::toggleConnection()
{
    // The press goes by the connection as it is, not by the presses counted on this tab.
    if (m_session)
        m_session->press();
}

// Only asks for the change. The highlight moves when the mode switch signals it and showNodes
// reads the mode back, so a request that is not carried out leaves the old option shown.
void TvHomeTab::selectMode(int index)
{
    if (m_nodes)
        m_nodes->modeSwitch().select(index);
}

// Runs for each status the session reports, whether or not the press came from this tab. The
// status is kept so that shownStatus() agrees with the label.
void TvHomeTab::showStatus(SDConnectStatus status)
{
    m_status = status;
    m_connectLabel->setText(homeLabelOf(status));
    m_ring->setImage(AppImage::asset(homeRingOf(status)));
}

// Redraws mode and node from the controller's present state without relying on what was shown
// before, so it may be called at any time and repeatedly.
void TvHomeTab::showNodes()
{
    const int mode = m_nodes ? m_nodes->modeIndex() : 0;
    for (int i = 0; i < 2; ++i) {
        const bool on = i == mode;
        m_modeOptions[i]->setVisible(on);
        // The style passed is a complete new one, so the font size from the constructor is given
        // again along with the colour.
        m_modeTexts[i]->setStyle({.color = on ? QColor(Qt::white) : homeDimmed, .fontSize = 20});
    }
    std::optional<QString> name;
    // The name stays empty when there is no controller or no node is selected. Both cases then get
    // the flag chosen for "no name" and the text 默认.
    if (m_nodes && m_nodes->selectedProxy())
        name = m_nodes->selectedProxy()->name;
    m_flag->setImage(AppImage::flag(RegionTable::flagOf(name)));
    m_nodeName->setText(name.value_or(QStringLiteral("默认")));
    update();
}

// The speed row is packed by text width, so a longer number pushes the unit to the right. That is
// why new figures need a layout and not just a repaint.
void TvHomeTab::showSpeeds(const SpeedFigures &speeds)
{
    m_speedValue->setText(speeds.downloadSpeed);
    m_speedUnit->setText(speeds.downloadUnit);
    layOut();
}

// The expiry text starts where the plan name and the divider end, so a new name moves it and the
// tab is laid out again. Since layOut covers the whole tab, this may be called only once the
// constructor has made the widgets.
void TvHomeTab::setPlan(const PlanFigures &plan)
{
    m_planName->setText(plan.packageName);
    m_expire->setText(plan.expireDay + QStringLiteral("到期"));
    m_usage->setValue(plan.percent);
    m_usageText->setText(plan.used + QStringLiteral("GB / ") + plan.total + QStringLiteral("GB"));
    layOut();
}

QString TvHomeTab::connectLabel() const
{
    return m_connectLabel->text();
}

int TvHomeTab::shownMode() const
{
    // isHidden() tells whether the option's fill itself was hidden. isVisible() would be false for
    // both options while the tab or a parent is not on screen, and the answer would be -1. With
    // this test, -1 comes only when the mode index is neither 0 nor 1.
    for (int i = 0; i < 2; ++i)
        if (!m_modeOptions[i]->isHidden())
            return i;
    return -1;
}

QString TvHomeTab::nodeText() const
{
    return m_nodeName->text();
}

QString TvHomeTab::downloadText() const
{
    // Number and unit are joined without a space, so 12 and KB/s read as "12KB/s".
    return m_speedValue->text() + m_speedUnit->text();
}

QString TvHomeTab::planText() const
{
    // Three fields parted by "|": the plan name, the expiry with its 到期, and the usage as used GB
    // / total GB.
    return m_planName->text() + QLatin1Char('|') + m_expire->text() + QLatin1Char('|') +
           m_usageText->text();
}

void TvHomeTab::resizeEvent(QResizeEvent *)
{
    layOut();
}

// Computes each geometry from the current scale and the current texts and keeps nothing between
// calls, so repeating it is harmless. Cards are placed in the tab's coordinates, their contents in
// the coordinates of the card.
void TvHomeTab::layOut()
{
    // Taken anew on each call, because the scale can differ after a resize.
    const DesignScale s = DesignScale::of(this);
    const auto box = [&s](double x, double y, double w, double h) {
        return QRectF(s(x), s(y), s(w), s(h)).toRect();
    };
    const auto textWidth = [](StyledText *text) { return text->sizeHint().width(); };

    m_connect->setGeometry(box(Sizes::left, Sizes::top, Sizes::connectWidth, Sizes::connectHeight));
    QWidget *face = m_connect->child();
    const QSize ring = m_ring->sizeHint();
    m_ring->setGeometry(QRect(
        QPoint((face->width() - ring.width()) / 2, (face->height() - ring.height()) / 2), ring));
    // The box is 40 units high and starts 20 units below the middle of the card, which puts the
    // label under the centre. The face's size is read here, so the button gets its geometry first.
    m_connectLabel->setGeometry(0, (face->height() - s.px(40)) / 2 + s.px(40), face->width(),
                                s.px(40));

    m_modeCard->setGeometry(
        box(Sizes::columnLeft, Sizes::top, Sizes::smallCard, Sizes::smallCardHeight));
    m_modeTitle->setGeometry(box(Sizes::cardInset, Sizes::titleTop - 8, 250, 40));
    // Centres the options in the card: (358 - 270) / 2 = 44.
    const double optionLeft = (Sizes::smallCard - Sizes::optionWidth) / 2;
    for (int i = 0; i < 2; ++i) {
        // The first option starts at 90 and ends at 142. The second starts at 90 + 140 - 52 = 178,
        // which leaves 36 between them.
        const double top =
            Sizes::optionsTop + (i == 0 ? 0 : Sizes::optionsHeight - Sizes::optionHeight);
        m_modes[i]->setGeometry(box(optionLeft, top, Sizes::optionWidth, Sizes::optionHeight));
    }

    const double nodeLeft = Sizes::columnLeft + Sizes::smallCard + Sizes::gap;
    m_nodeCard->setGeometry(box(nodeLeft, Sizes::top, Sizes::smallCard, Sizes::smallCardHeight));
    m_nodeTitle->setGeometry(box(Sizes::cardInset, Sizes::titleTop - 8, 160, 40));
    m_switchNode->setGeometry(box(Sizes::cardInset + Sizes::switchLeft, Sizes::switchTop,
                                  Sizes::switchWidth, Sizes::switchHeight));
    const QSize flag = m_flag->sizeHint();
    m_flag->setGeometry(QRect(QPoint(s.px(Sizes::cardInset), s.px(Sizes::nodeTop)), flag));
    // The name takes what the flag leaves of the card's inner width: with a flag 40 wide, 294 - 40
    // - 16 = 238 units. The flag's size is already in pixels, so it is used unscaled beside scaled
    // values. The width does not depend on the name, so showNodes can change the text without a
    // layout.
    m_nodeName->setGeometry(
        QRectF(s(Sizes::cardInset) + flag.width() + s(Sizes::flagGap), s(Sizes::nodeTop) - s(6),
               s(Sizes::smallCard - 2 * Sizes::cardInset) - flag.width() - s(Sizes::flagGap), s(36))
            .toRect());
    // The row is measured from the card's lower edge: 256 - 30 - 40 = 186.
    const double rowTop = s(Sizes::smallCardHeight - Sizes::speedRowBottom - Sizes::speedRowHeight);
    double x = s(Sizes::cardInset);
    const int rowHeight = s.px(Sizes::speedRowHeight);
    // The parts stand in a row, each as wide as its content. The icon is the only one that is not
    // a StyledText, which the cast below depends on: another kind of widget in this list needs its
    // own branch.
    for (QWidget *part :
         std::initializer_list<QWidget *>{m_speedIcon, m_speedLabel, m_speedValue, m_speedUnit}) {
        const int w = part == m_speedIcon ? m_speedIcon->sizeHint().width()
                                          : textWidth(static_cast<StyledText *>(part));
        part->setGeometry(QRect(int(x), int(rowTop), w, rowHeight));
        // The unit follows its number after 2 units instead of 12, so the two read as one figure.
        // The sum stays a double and is cut to whole pixels only when a part is placed, so
        // fractions of the gaps do not get lost along the row.
        x += w + (part == m_speedValue ? s(2) : s(Sizes::rowGap));
    }

    const double planTop = Sizes::top + Sizes::smallCardHeight + Sizes::gap;
    m_planCard->setGeometry(box(Sizes::columnLeft, planTop, Sizes::columnWidth, Sizes::planHeight));
    m_planTitle->setGeometry(box(Sizes::cardInset, Sizes::titleTop - 8, 200, 40));
    const double planRow = Sizes::titleTop + 40 + 25 - 8;
    x = s(Sizes::cardInset);
    for (QWidget *part :
         std::initializer_list<QWidget *>{m_planIcon, m_planName, m_planDivider, m_expire}) {
        int w = 0;
        if (auto *text = qobject_cast<StyledText *>(part))
            w = textWidth(text);
        else
            w = std::max(1, part->sizeHint().width());
        const int h = part == m_planDivider ? s.px(20) : s.px(32);
        // Centres each part in a row 32 units high: the divider, 20 high, starts 6 below the top,
        // while the others fill the row.
        part->setGeometry(QRect(int(x), s.px(planRow) + (s.px(32) - h) / 2, w, h));
        x += w + s(part == m_planIcon ? 15 : Sizes::rowGap);
    }
    const double usageTop = planRow + 32 + 25;
    // The bar is moved down by 10 so that its middle meets that of the text: 10 + 12 / 2 = 16,
    // half of the text's 32. The text takes the remaining 740 - 64 - 510 = 166 units and is
    // aligned right, so it ends at the card's inset.
    m_usage->setGeometry(box(Sizes::cardInset, usageTop + 10, Sizes::barWidth, Sizes::barHeight));
    m_usageText->setGeometry(box(Sizes::cardInset + Sizes::barWidth, usageTop,
                                 Sizes::columnWidth - 2 * Sizes::cardInset - Sizes::barWidth, 32));
}

} // namespace talv
