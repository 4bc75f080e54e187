#include "screens/desktop/desktop_search_box.h"
#include "ui_kit/log_category.h"

#include "base/timings.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"

#include <QDebug>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

namespace talv {

namespace {

// Design units of the box.
struct Sizes
{
    static constexpr double collapsed = 74;
    static constexpr double expanded = 200;
    static constexpr double height = 32;
    static constexpr double insetLeft = 14;
    static constexpr double insetRight = 12;
    static constexpr double icon = 14;
    static constexpr double iconGap = 5;
    static constexpr double text = 12;
    static constexpr double fieldWidth = 134;
    static constexpr double fieldHeight = 25;
    static constexpr double clear = 18;
};

const QColor boxColour(0x32, 0x3A, 0x4B);

} // namespace

DesktopSearchBox::DesktopSearchBox(std::function<void(const QString &)> onKeyword,
                                   std::function<void()> onClear, QWidget *parent)
    : QWidget(parent), m_onKeyword(std::move(onKeyword)), m_onClear(std::move(onClear)),
      m_field(new QLineEdit(this)), m_resize(new QVariantAnimation(this)), m_width(Sizes::collapsed)
{
    setObjectName(QStringLiteral("searchBox"));
    setCursor(Qt::PointingHandCursor);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("搜索"));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setCursor(Qt::IBeamCursor);
    m_field->hide();
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        qCDebug(uiLog).noquote() << QStringLiteral("输入搜索关键字：") + text;
        if (m_onKeyword)
            m_onKeyword(text);
    });
    // The action key keeps the box open.
    connect(m_field, &QLineEdit::returnPressed, m_field, [this] { m_field->setFocus(); });

    m_resize->setDuration(int(timings().searchExpandDelay.count()));
    m_resize->setEasingCurve(QEasingCurve::Linear);
    connect(m_resize, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_width = value.toDouble();
        updateGeometry();
        emit widthChanged();
        update();
    });
}

void DesktopSearchBox::animateTo(double width)
{
    m_resize->stop();
    m_resize->setStartValue(m_width);
    m_resize->setEndValue(width);
    m_resize->start();
}

void DesktopSearchBox::expand()
{
    if (m_expanded)
        return;
    m_expanded = true;
    animateTo(Sizes::expanded);
    update();
    QPointer<DesktopSearchBox> self(this);
    QTimer::singleShot(timings().searchExpandDelay, this, [self] {
        if (!self || !self->m_expanded)
            return;
        self->m_fieldVisible = true;
        self->layOut();
        self->m_field->show();
        self->m_field->setFocus(Qt::MouseFocusReason);
        self->update();
    });
}

void DesktopSearchBox::onClear()
{
    m_field->setFocus();
    m_field->clear();
    if (m_onClear)
        m_onClear();
}

void DesktopSearchBox::onFocusChange()
{
    if (m_field->hasFocus())
        return;
    QPointer<DesktopSearchBox> self(this);
    QTimer::singleShot(timings().searchCollapseDelay, this, [self] {
        if (!self || self->m_field->hasFocus() || !self->m_expanded)
            return;
        self->m_expanded = false;
        self->m_fieldVisible = false;
        self->m_field->hide();
        self->animateTo(Sizes::collapsed);
        self->update();
    });
}

bool DesktopSearchBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        onFocusChange();
    return QWidget::eventFilter(watched, event);
}

QRect DesktopSearchBox::clearRect() const
{
    if (!m_fieldVisible)
        return {};
    const DesignScale s = DesignScale::of(this);
    const double size = s(Sizes::clear);
    return QRectF(width() - s(Sizes::insetRight) - size, (height() - size) / 2, size, size)
        .toRect();
}

QSize DesktopSearchBox::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return {s.px(m_width), s.px(Sizes::height)};
}

void DesktopSearchBox::resizeEvent(QResizeEvent *)
{
    layOut();
}

void DesktopSearchBox::layOut()
{
    const DesignScale s = DesignScale::of(this);
    const double left = s(Sizes::insetLeft) + s(Sizes::icon) + s(Sizes::iconGap);
    m_field->setGeometry(QRectF(left, (height() - s(Sizes::fieldHeight)) / 2, s(Sizes::fieldWidth),
                                s(Sizes::fieldHeight))
                             .toRect());
    appTextStyle({.color = Qt::white, .fontSize = s(Sizes::text), .fontWeight = 400})
        .applyTo(m_field);
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x76, 0x76, 0x76));
    m_field->setPalette(palette);
}

void DesktopSearchBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const DesignScale s = DesignScale::of(this);
    const double dpr = devicePixelRatioF();
    const QRectF box = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(boxColour);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    double x = s(Sizes::insetLeft);
    const AppImage icon = AppImage::cached(QStringLiteral("pc_search.png"));
    const QSizeF iconSize = icon.sizeAt(s(Sizes::icon));
    if (!iconSize.isEmpty())
        p.drawPixmap(QRectF(QPointF(x, (box.height() - iconSize.height()) / 2), iconSize),
                     icon.pixmap(s(Sizes::icon), dpr), QRectF());
    x += s(Sizes::icon) + s(Sizes::iconGap);
    if (!m_expanded) {
        appTextStyle({.color = Qt::white, .fontSize = s(Sizes::text), .fontWeight = 400})
            .applyTo(p);
        p.drawText(QRectF(x, 0, box.width() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("搜索"));
    }
    if (m_fieldVisible) {
        const QRect clear = clearRect();
        const AppImage mark = AppImage::cached(QStringLiteral("pc_clear.png"));
        const QSizeF size = mark.sizeAt(clear.width());
        if (!size.isEmpty())
            p.drawPixmap(
                QRectF(QPointF(clear.left(), clear.center().y() - size.height() / 2), size),
                mark.pixmap(clear.width(), dpr), QRectF());
    }
}

void DesktopSearchBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    if (!m_expanded) {
        if (rect().contains(pos))
            expand();
        return;
    }
    if (clearRect().contains(pos))
        onClear();
}

} // namespace talv
