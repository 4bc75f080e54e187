#include "screens/desktop/desktop_dropdown.h"
#include "ui_kit/log_category.h"

#include "screens/desktop/desktop_dropdown_item.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"

#include <QDebug>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace talv {

// The header in design units; the popup in logical pixels, as the window's menus are.
struct DesktopDropdown::Sizes
{
    static constexpr double height = 40; // the mode box that holds the header
    static constexpr double gap = 20;
    static constexpr double labelBox = 80;
    static constexpr double text = 18;
    static constexpr double arrow = 18;
    static constexpr int popupGap = 4;
    static constexpr int popupWidth = 160;
    static constexpr int rowHeight = 46;
    static constexpr int popupRadius = 8;
    static constexpr double popupBorder = 1;
    static constexpr int rows = 2;
    // The menu's shadow: how far it reaches beyond the menu and how far it falls below it.
    static constexpr double shadowBlur = 10;
    static constexpr double shadowDrop = 4;
};

namespace {

// The shadow under the open menu, drawn in the window below it: the menu is a window of its own,
// and where no compositor blends a window's translucent edge a soft shadow there would show black.
class PopupShadow final : public QWidget
{
public:
    PopupShadow(QWidget *window, const QRect &menu, double radius, double blur, double drop)
        : QWidget(window), m_radius(radius), m_blur(blur)
    {
        setObjectName(QStringLiteral("modePopupShadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        const int reach = int(std::ceil(blur));
        setGeometry(menu.translated(0, qRound(drop)).adjusted(-reach, -reach, reach, reach));
        m_menu = QRectF(reach, reach, menu.width(), menu.height());
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Rings from the outside in, each a little darker: the shadow thickens towards the menu.
        const int steps = std::max(1, int(std::ceil(m_blur)));
        for (int i = steps; i >= 1; --i) {
            const double grow = m_blur * i / steps;
            p.setBrush(QColor(0, 0, 0, std::max(1, 120 / steps)));
            p.drawRoundedRect(m_menu.adjusted(-grow, -grow, grow, grow), m_radius + grow,
                              m_radius + grow);
        }
    }

private:
    double m_radius;
    double m_blur;
    QRectF m_menu;
};

} // namespace

DesktopDropdown::DesktopDropdown(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("modeDropdown"));
    setCursor(Qt::PointingHandCursor);
    while (m_options.labels.size() < 2)
        m_options.labels.append(QString());
}

DesktopDropdown::~DesktopDropdown()
{
    delete m_popup;
}

QString DesktopDropdown::currentLabel() const
{
    return m_options.labels.value(m_selected);
}

void DesktopDropdown::select(int index)
{
    m_selected = index;
    update();
    if (m_options.onChanged)
        m_options.onChanged(index);
}

void DesktopDropdown::setSelectedIndex(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    update();
}

QSize DesktopDropdown::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return {s.px(m_options.width), s.px(Sizes::height)};
}

QRect DesktopDropdown::popupPosition() const
{
    qCDebug(uiLog).noquote() << QStringLiteral("获取下拉菜单的size--------") << size();
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    const QWidget *win = window();
    const int bottom = win->mapToGlobal(QPoint(0, win->height())).y();
    return QRect(QPoint(topLeft.x(), topLeft.y() + height() + Sizes::popupGap),
                 QPoint(topLeft.x() + width(), bottom));
}

void DesktopDropdown::showPopup()
{
    if (m_popup)
        return;
    // Parented to the header so that its rows take the scale of the window it opens from.
    auto *popup = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint);
    popup->setObjectName(QStringLiteral("modePopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setAttribute(Qt::WA_TranslucentBackground);
    // The menu's rounded fill and border are drawn by eventFilter below.
    popup->installEventFilter(this);
    // Rows of 46 and a menu 160 wide, in design units: at 1.5x the rows' texts and marks (design
    // units) would not fit a menu of 160 logical pixels, and the menu stays as wide as the header.
    const DesignScale s = DesignScale::of(this);
    auto *column = new QVBoxLayout(popup);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int i = 0; i < Sizes::rows; ++i) {
        auto *row = new DesktopDropdownItem(
            m_options.labels.at(i), m_selected == i, [this, i] { pick(i); }, popup);
        row->setObjectName(QStringLiteral("modeItem%1").arg(i));
        row->setFixedSize(s.px(Sizes::popupWidth), s.px(Sizes::rowHeight));
        column->addWidget(row);
    }
    popup->setFixedSize(s.px(Sizes::popupWidth), s.px(Sizes::rowHeight) * Sizes::rows);
    // Where no compositor blends the translucent corners they would show black: the window
    // itself is cut to the rounded shape.
    QPainterPath shape;
    const double radius = s(Sizes::popupRadius);
    shape.addRoundedRect(QRectF(popup->rect()), radius, radius);
    popup->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    connect(popup, &QObject::destroyed, this, [this] { popupClosed(); });
    m_popup = popup;
    popup->move(popupPosition().topLeft());
    QWidget *win = window();
    auto *shadow = new PopupShadow(win, QRect(win->mapFromGlobal(popup->pos()), popup->size()),
                                   radius, s(Sizes::shadowBlur), s(Sizes::shadowDrop));
    connect(popup, &QObject::destroyed, shadow, &QObject::deleteLater);
    popup->show();
}

bool DesktopDropdown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popup && event->type() == QEvent::Paint) {
        QPainter p(m_popup);
        p.setRenderHint(QPainter::Antialiasing);
        const DesignScale s = DesignScale::of(this);
        const double border = s(Sizes::popupBorder);
        p.setPen(QPen(QColor(0xEE, 0xEE, 0xEE, 31), border));
        p.setBrush(m_options.background);
        const double radius = s(Sizes::popupRadius);
        p.drawRoundedRect(
            QRectF(m_popup->rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2),
            radius, radius);
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopDropdown::pick(int index)
{
    m_selected = index;
    update();
    if (m_popup)
        m_popup->close();
    if (m_options.onChanged)
        m_options.onChanged(index);
}

void DesktopDropdown::popupClosed()
{
    m_open = false;
    update();
}

void DesktopDropdown::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const DesignScale s = DesignScale::of(this);
    const QRectF box = QRectF(rect());
    const double radius = std::min(s(m_options.cornerRadius), box.height() / 2);
    if (m_open && m_options.openBorderWidth > 0) {
        const double w = s(m_options.openBorderWidth);
        p.setPen(QPen(m_options.openBorder, w));
        p.setBrush(m_options.background);
        p.drawRoundedRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2), radius, radius);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(m_options.background);
        p.drawRoundedRect(box, radius, radius);
    }
    const double gap = s(Sizes::gap);
    appTextStyle({.color = Qt::white, .fontSize = s(Sizes::text), .fontWeight = 400}).applyTo(p);
    p.drawText(QRectF(gap, 0, s(Sizes::labelBox), box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               currentLabel());
    const AppImage arrow = AppImage::cached(QStringLiteral("pc_home_down_arrow.png"));
    const QSizeF size = arrow.sizeAt(s(Sizes::arrow));
    if (size.isEmpty())
        return;
    p.save();
    p.translate(box.right() - gap - size.width() / 2, box.center().y());
    if (m_open)
        p.rotate(180);
    p.drawPixmap(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size),
                 arrow.pixmap(s(Sizes::arrow), devicePixelRatioF()), QRectF());
    p.restore();
}

void DesktopDropdown::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    m_open = !m_open;
    update();
    if (m_open)
        showPopup();
    else if (m_popup)
        m_popup->close();
}

} // namespace talv
