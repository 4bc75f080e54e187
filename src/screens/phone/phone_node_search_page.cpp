/*
 * Searches the node controller's nodes by name and hands the picked name to the caller. Return and
 * the search button both run search(), which builds a fresh result list and shows it in a
 * PhoneNodeList; typing alone changes nothing there. A tap on a result goes through pick(), which
 * closes the page and then calls back. Changes in the controller redraw the current results
 * without searching again.
 */
#include "screens/phone/phone_node_search_page.h"

#include "control/controller_registry.h"
#include "nodes/node_controller.h"
#include "screens/phone/phone_node_list.h"
#include "screens/phone/phone_page_ground.h"
#include "screens/phone/phone_yellow_button.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/card.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/image_view.h"
#include "ui_kit/screen_events.h"
#include "ui_kit/tap_filter.h"

#include <QLineEdit>

namespace talv {

struct PhoneNodeSearchPage::Sizes
{
    static constexpr double headTop = 88;
    static constexpr double headHeight = 88;
    static constexpr double side = 32;
    static constexpr double back = 24;
    static constexpr double backGap = 20;
    static constexpr double boxHeight = 68;
    static constexpr double border = 3;
    static constexpr double boxStart = 10;
    static constexpr double searchIcon = 32;
    static constexpr double iconGap = 15;
    static constexpr double textSize = 28;
    static constexpr double clear = 36;
    static constexpr double clearGap = 20;
    static constexpr double buttonWidth = 100;
    static constexpr double buttonHeight = 52;
    static constexpr double boxEnd = 8;
};

PhoneNodeSearchPage::PhoneNodeSearchPage(std::function<void(const QString &name)> onPick,
                                         QWidget *parent)
    : QWidget(parent), m_onPick(std::move(onPick)),
      m_nodes(ControllerRegistry::instance().find<NodeController>())
{
    setObjectName(QStringLiteral("PhoneNodeSearchPage"));
    setWindowTitle(QStringLiteral("PhoneNodeSearchPage"));
    PhonePageGround::attach(this, QStringLiteral("images/tongyong_top_bg.png"));
    m_back =
        new ImageView(AppImage::asset(QStringLiteral("images/proxy/back.png")), Sizes::back, this);
    m_back->setObjectName(QStringLiteral("phoneSearchBack"));
    TapFilter::attach(m_back, [this] { close(); });

    // A radius of half the height makes the ends full half circles.
    m_box = new Card(Card::Look{.fill = Qt::white,
                                .radius = Sizes::boxHeight / 2,
                                .border = QColor(Qt::black),
                                .borderWidth = Sizes::border},
                     this);
    m_icon = new ImageView(AppImage::asset(QStringLiteral("images/proxy/proxy_search_icon.png")),
                           Sizes::searchIcon, m_box);
    m_field = new QLineEdit(m_box);
    m_field->setObjectName(QStringLiteral("phoneSearchField"));
    m_field->setFrame(false);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The field draws no ground or frame of its own, so the card behind it shows through as the
    // box.
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; color: black; }"));
    connect(m_field, &QLineEdit::returnPressed, this, [this] { search(); });
    m_clear = new ImageView(AppImage::asset(QStringLiteral("images/proxy/text_clear.png")),
                            Sizes::clear, m_box);
    m_clear->setObjectName(QStringLiteral("phoneSearchClear"));
    // Empties the text alone; the results stay until the next search.
    TapFilter::attach(m_clear, [this] { m_field->clear(); });

    m_searchButton = new PhoneYellowButton(
        QStringLiteral("搜索"), [this] { search(); }, m_box);
    m_searchButton->setObjectName(QStringLiteral("phoneSearchButton"));

    // No selection callback is given, so the results are drawn without a selected node.
    m_list = new PhoneNodeList(
        nullptr, [this](int row) { pick(row); }, this);
    m_list->showList(nullptr);
    // Latencies that change while the page is open are shown; the results stay.
    if (m_nodes)
        connect(m_nodes, &NodeController::changed, this, [this] { m_list->showList(m_results); });
}

PhoneNodeSearchPage::~PhoneNodeSearchPage() = default;

void PhoneNodeSearchPage::search()
{
    // A new list for each search makes showList() see a different one and replace the rows; the
    // handler for controller changes passes the same list and so just refreshes.
    auto results = std::make_shared<QList<NodeEntry>>();
    const QString text = m_field->text();
    if (m_nodes) {
        const NodeList all = m_nodes->nodesOfTab(0);
        for (const NodeEntry &entry : *all) {
            // A case-sensitive match anywhere in the name: "HK" finds "Node HK 1", "hk" does not.
            // Empty text is contained in every name, so an empty search lists all nodes of tab 0.
            if (entry.proxy.name.contains(text, Qt::CaseSensitive))
                results->append(entry);
        }
    }
    m_results = std::move(results);
    m_list->showList(m_results);
}

void PhoneNodeSearchPage::pick(int row)
{
    const NodeEntry *entry = m_list->model()->entryAt(row);
    if (!entry)
        return;
    // The name and the callback are copied before close(), so the steps after it need neither the
    // entry nor the page, should closing destroy them.
    const QString name = entry->proxy.name;
    const std::function<void(const QString &)> onPick = m_onPick;
    close();
    if (onPick)
        onPick(name);
}

// Hides QWidget::close() for calls inside this class and leaves the closing to ScreenEvents, which
// opened pages also go through.
void PhoneNodeSearchPage::close()
{
    ScreenEvents::instance().closePage(this);
}

void PhoneNodeSearchPage::resizeEvent(QResizeEvent *)
{
    layOut();
}

// Places the head row around one middle line, then gives the list the rest. At scale 1 and width
// 750 the middle is 88 + 44 = 132, the box runs from 32 + 24 + 20 = 76 to 718, and the list starts
// at 176.
void PhoneNodeSearchPage::layOut()
{
    const DesignScale s = DesignScale::of(this);
    const double middle = s(Sizes::headTop) + s(Sizes::headHeight) / 2;
    const QSizeF backSize = m_back->sizeHint();
    const double backLeft = s(Sizes::side);
    m_back->setGeometry(
        QRectF(QPointF(backLeft, middle - backSize.height() / 2), backSize).toRect());
    const double boxLeft = backLeft + s(Sizes::back) + s(Sizes::backGap);
    m_box->setGeometry(QRectF(boxLeft, middle - s(Sizes::boxHeight) / 2,
                              width() - s(Sizes::side) - boxLeft, s(Sizes::boxHeight))
                           .toRect());

    // In the box, left to right: the icon, the field, the clear icon and "搜索".
    const double h = m_box->height();
    double x = s(Sizes::boxStart);
    m_icon->setGeometry(QRectF(x, 0, s(Sizes::searchIcon), h).toRect());
    x += s(Sizes::searchIcon) + s(Sizes::iconGap);
    // The button and clear icon are placed from the right end, so the field takes what remains. In
    // a box 642 wide the button is at 642 - 8 - 100 = 534, the clear icon at 534 - 20 - 36 = 478,
    // and the field runs from 57 to 478.
    const double buttonLeft = m_box->width() - s(Sizes::boxEnd) - s(Sizes::buttonWidth);
    const double clearLeft = buttonLeft - s(Sizes::clearGap) - s(Sizes::clear);
    // Set again on each layout, because the text size follows the scale.
    m_field->setFont(appTextStyle({.fontSize = s(Sizes::textSize)}).font(font()));
    // The lower bound keeps the width from going negative when the box is too narrow for its icons
    // and button.
    m_field->setGeometry(QRectF(x, 0, std::max(0.0, clearLeft - x), h).toRect());
    m_clear->setGeometry(QRectF(clearLeft, 0, s(Sizes::clear), h).toRect());
    m_searchButton->setGeometry(QRectF(buttonLeft, (h - s(Sizes::buttonHeight)) / 2,
                                       s(Sizes::buttonWidth), s(Sizes::buttonHeight))
                                    .toRect());

    const double listTop = s(Sizes::headTop) + s(Sizes::headHeight);
    m_list->setGeometry(QRectF(0, listTop, width(), height() - listTop).toRect());
}

} // namespace talv
