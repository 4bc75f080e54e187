#include "screens/desktop/desktop_main_frame.h"

#include "base/timings.h"
#include "control/app_controller.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "nodes/node_controller.h"
#include "screens/desktop/desktop_home_page.h"
#include "screens/desktop/desktop_proxy_page.h"
#include "screens/desktop/desktop_tab_item.h"
#include "screens/desktop/desktop_tools_page.h"
#include "service_api/api_client.h"
#include "service_api/update_controller.h"
#include "ui_kit/app_image.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/overlay_layer.h"
#include "ui_kit/page_slide.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWindow>

#include <cmath>

namespace talv {

// Design units of the frame.
struct DesktopMainFrame::Sizes
{
    static constexpr double width = 1000;
    static constexpr double height = 682;
    static constexpr double barWidth = 110;
    static constexpr double barHeight = 680;
    static constexpr double logoTop = 32;
    static constexpr double logo = 56;
    static constexpr double nameGap = 16;
    static constexpr double name = 86;
    static constexpr double tabGap = 26;
    static constexpr double tabWidth = 94;
    static constexpr double tabHeight = 36;
    static constexpr double titleHeight = 46;
    static constexpr double windowButton = 20;
    static constexpr double windowButtonGap = 5;
    static constexpr double windowButtonRight = 20;
};

namespace {

struct Tab
{
    const char *label;
    const char *icon;
    const char *selectedIcon;
    const char *objectName;
};

const Tab tabs[] = {
    {"首页", "pc_tab_home.png", "pc_tab_home_selected.png", "tabHome"},
    {"代理", "pc_tab_proxy.png", "pc_tab_proxy_selected.png", "tabProxy"},
    {"工具", "pc_tab_setting.png", "pc_tab_setting_selected.png", "tabTools"},
};

const QColor lineColour(255, 255, 255, 26);

QWidget *makeToolsPage(QWidget *parent)
{
    return new DesktopToolsPage(parent);
}

} // namespace

DesktopMainFrame::DesktopMainFrame(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DesktopMainFrame"));
    setWindowTitle(objectName());
    setMouseTracking(true);
    // The pages bind to the controllers registered now (or to the ones already registered).
    ControllerRegistry &registry = ControllerRegistry::instance();
    registry.put<NodeController>([] {
        return std::make_unique<NodeController>(GlobalState::instance(), ApiClient::instance());
    });
    registry.put<UpdateController>();

    for (int i = 0; i < 3; ++i) {
        auto *item = new DesktopTabItem({.label = QString::fromUtf8(tabs[i].label),
                                         .icon = QString::fromLatin1(tabs[i].icon),
                                         .selectedIcon = QString::fromLatin1(tabs[i].selectedIcon),
                                         .onTap = [this, i] { selectTab(i); }},
                                        this);
        item->setObjectName(QString::fromLatin1(tabs[i].objectName));
        item->setSelected(i == 0);
        m_tabs.append(item);
    }
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("mainFramePages"));
    m_home = new DesktopHomePage([this] { selectTab(1); }, m_body);
    m_slide = new PageSlide(m_body);
    m_slide->slideTo(m_home, true, {});

    // Minimise and close stay within reach while a dialog is open.
    if (OverlayLayer *layer = OverlayLayer::current()) {
        m_layer = layer;
        layer->keepUncovered(this, [this, layer] {
            QWidget *host = layer->host();
            if (!host || !isVisible() || (host != this && !host->isAncestorOf(this)))
                return QRegion();
            const QRect buttons = minimiseButtonRect().united(closeButtonRect());
            return QRegion(QRect(mapTo(host, buttons.topLeft()), buttons.size()));
        });
    }
}

DesktopMainFrame::~DesktopMainFrame() = default;

bool DesktopMainFrame::sliding() const
{
    return m_slide->sliding();
}

QWidget *DesktopMainFrame::currentPage() const
{
    return m_slide->current();
}

DesktopTabItem *DesktopMainFrame::tabItem(int index) const
{
    return m_tabs.value(index);
}

void DesktopMainFrame::selectTab(int index)
{
    if (index < 0 || index > 2)
        return;
    QWidget *current = m_slide->current();
    const bool pageMissing = index != 0 && (!current || current == m_home);
    if (index != m_selected || pageMissing) {
        // The proxy and tools pages start over each time their tab is shown.
        QWidget *page = m_home;
        if (index == 1)
            page = new DesktopProxyPage(m_body);
        else if (index == 2)
            page = makeToolsPage(m_body);
        m_slide->slideTo(page, index >= m_selected, [this](QWidget *leaving) {
            leaving->hide();
            if (leaving != m_home)
                leaving->deleteLater();
        });
    }
    m_selected = index;
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs.at(i)->setSelected(i == index);
    update();
}

QRect DesktopMainFrame::closeButtonRect() const
{
    const DesignScale s = DesignScale::of(this);
    const double size = s(Sizes::windowButton);
    const double top = (s(Sizes::titleHeight) - size) / 2;
    return QRectF(width() - s(Sizes::windowButtonRight) - size, top, size, size).toRect();
}

QRect DesktopMainFrame::minimiseButtonRect() const
{
    const DesignScale s = DesignScale::of(this);
    const QRect close = closeButtonRect();
    return close.translated(-(close.width() + s.px(Sizes::windowButtonGap)), 0);
}

void DesktopMainFrame::resizeEvent(QResizeEvent *)
{
    layOut();
    if (m_layer)
        m_layer->refreshUncovered();
}

void DesktopMainFrame::showEvent(QShowEvent *)
{
    if (m_layer)
        m_layer->refreshUncovered();
}

void DesktopMainFrame::layOut()
{
    const DesignScale s = DesignScale::of(this);
    const double barWidth = s(Sizes::barWidth);
    double y = s(Sizes::logoTop);
    y += AppImage::cached(QStringLiteral("pc_logo.png")).sizeAt(s(Sizes::logo)).height();
    y += s(Sizes::nameGap);
    y += AppImage::cached(QStringLiteral("pc_talvero.png")).sizeAt(s(Sizes::name)).height();
    for (DesktopTabItem *item : m_tabs) {
        y += s(Sizes::tabGap);
        item->setGeometry(
            QRectF((barWidth - s(Sizes::tabWidth)) / 2, y, s(Sizes::tabWidth), s(Sizes::tabHeight))
                .toRect());
        y += s(Sizes::tabHeight);
    }
    const double top = s(Sizes::titleHeight);
    m_body->setGeometry(QRectF(barWidth, top, width() - barWidth, height() - top).toRect());
    m_slide->place();
}

void DesktopMainFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const DesignScale s = DesignScale::of(this);
    const double dpr = devicePixelRatioF();
    const QImage background = AppImage::cached(QStringLiteral("pc_bg.png")).image();
    if (!background.isNull())
        p.drawImage(QRectF(rect()), background);
    else
        p.fillRect(rect(), QColor(0x14, 0x18, 0x22));

    const double barWidth = s(Sizes::barWidth);
    p.setPen(QPen(lineColour, 1));
    p.drawLine(QPointF(barWidth - 0.5, 0), QPointF(barWidth - 0.5, height()));
    p.drawLine(QPointF(barWidth, s(Sizes::titleHeight) - 0.5),
               QPointF(width(), s(Sizes::titleHeight) - 0.5));

    const auto drawCentredAt = [&](const QString &name, double designWidth, double top) {
        const AppImage image = AppImage::cached(name);
        const QSizeF size = image.sizeAt(s(designWidth));
        if (!size.isEmpty())
            p.drawPixmap(QRectF(QPointF((barWidth - size.width()) / 2, top), size),
                         image.pixmap(s(designWidth), dpr), QRectF());
        return size.height();
    };
    double y = s(Sizes::logoTop);
    y += drawCentredAt(QStringLiteral("pc_logo.png"), Sizes::logo, y) + s(Sizes::nameGap);
    drawCentredAt(QStringLiteral("pc_talvero.png"), Sizes::name, y);

    const auto drawButton = [&](const QRect &box, const QString &name) {
        const AppImage image = AppImage::cached(name);
        const QSizeF size = image.sizeAt(box.width());
        if (!size.isEmpty())
            p.drawPixmap(QRectF(QPointF(box.left(), box.center().y() - size.height() / 2), size),
                         image.pixmap(box.width(), dpr), QRectF());
    };
    drawButton(minimiseButtonRect(), m_hovered == 0 ? QStringLiteral("pc_window_min_hover.png")
                                                    : QStringLiteral("pc_window_min.png"));
    drawButton(closeButtonRect(), m_hovered == 1 ? QStringLiteral("pc_window_close_hover.png")
                                                 : QStringLiteral("pc_window_close.png"));
}

int DesktopMainFrame::windowButtonAt(const QPoint &pos) const
{
    if (minimiseButtonRect().contains(pos))
        return 0;
    if (closeButtonRect().contains(pos))
        return 1;
    return -1;
}

bool DesktopMainFrame::inDragArea(const QPoint &pos) const
{
    const DesignScale s = DesignScale::of(this);
    return pos.x() < s(Sizes::barWidth) || pos.y() < s(Sizes::titleHeight);
}

void DesktopMainFrame::setHovered(int hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

void DesktopMainFrame::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(windowButtonAt(event->position().toPoint()));
}

void DesktopMainFrame::leaveEvent(QEvent *)
{
    setHovered(-1);
}

void DesktopMainFrame::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() != Qt::LeftButton || windowButtonAt(pos) != -1 || !inDragArea(pos))
        return;
    // A full-screen window stays where it is.
    QWindow *handle = window()->windowHandle();
    if (handle && !window()->isFullScreen())
        handle->startSystemMove();
}

void DesktopMainFrame::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    switch (windowButtonAt(event->position().toPoint())) {
    case 0:
        window()->showMinimized();
        break;
    case 1:
        if (AppController *controller = GlobalState::instance().appController())
            controller->handleClose();
        break;
    default:
        break;
    }
}

} // namespace talv
