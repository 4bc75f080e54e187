#include "ui_kit/search_box.h"
#include "ui_kit/log_category.h"

#include "base/timings.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_palette.h"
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

SearchBox::Look SearchBox::Look::desktop()
{
    return Look{.collapsed = 74,
                .expanded = 200,
                .height = 32,
                .insetLeft = 14,
                .insetRight = 12,
                .icon = 14,
                .iconGap = 5,
                .text = 12,
                .fieldWidth = 134,
                .fieldHeight = 25,
                .clear = 18,
                .fill = AppPalette::pillFill};
}

SearchBox::SearchBox(const Look &look, std::function<void(const QString &)> onKeyword,
                     std::function<void()> onClear, QWidget *parent)
    : QWidget(parent), m_look(look), m_onKeyword(std::move(onKeyword)),
      m_onClear(std::move(onClear)), m_field(new QLineEdit(this)),
      m_resize(new QVariantAnimation(this)), m_width(m_look.collapsed)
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

void SearchBox::animateTo(double width)
{
    m_resize->stop();
    m_resize->setStartValue(m_width);
    m_resize->setEndValue(width);
    m_resize->start();
}

void SearchBox::expand()
{
    if (m_expanded)
        return;
    m_expanded = true;
    animateTo(m_look.expanded);
    update();
    QPointer<SearchBox> self(this);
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

void SearchBox::onClear()
{
    m_field->setFocus();
    m_field->clear();
    if (m_onClear)
        m_onClear();
}

void SearchBox::onFocusChange()
{
    if (m_field->hasFocus())
        return;
    QPointer<SearchBox> self(this);
    QTimer::singleShot(timings().searchCollapseDelay, this, [self] {
        if (!self || self->m_field->hasFocus() || !self->m_expanded)
            return;
        self->m_expanded = false;
        self->m_fieldVisible = false;
        self->m_field->hide();
        self->animateTo(self->m_look.collapsed);
        self->update();
    });
}

bool SearchBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        onFocusChange();
    return QWidget::eventFilter(watched, event);
}

QRect SearchBox::clearRect() const
{
    if (!m_fieldVisible)
        return {};
    const DesignScale s = DesignScale::of(this);
    const double size = s(m_look.clear);
    return QRectF(width() - s(m_look.insetRight) - size, (height() - size) / 2, size, size)
        .toRect();
}

QSize SearchBox::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return {s.px(m_width), s.px(m_look.height)};
}

void SearchBox::resizeEvent(QResizeEvent *)
{
    layOut();
}

void SearchBox::layOut()
{
    const DesignScale s = DesignScale::of(this);
    const double left = s(m_look.insetLeft) + s(m_look.icon) + s(m_look.iconGap);
    m_field->setGeometry(QRectF(left, (height() - s(m_look.fieldHeight)) / 2, s(m_look.fieldWidth),
                                s(m_look.fieldHeight))
                             .toRect());
    appTextStyle({.color = Qt::white, .fontSize = s(m_look.text), .fontWeight = 400})
        .applyTo(m_field);
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x76, 0x76, 0x76));
    m_field->setPalette(palette);
}

void SearchBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const DesignScale s = DesignScale::of(this);
    const double dpr = devicePixelRatioF();
    const QRectF box = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(m_look.fill);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    double x = s(m_look.insetLeft);
    const AppImage icon = AppImage::cached(QStringLiteral("pc_search.png"));
    const QSizeF iconSize = icon.sizeAt(s(m_look.icon));
    if (!iconSize.isEmpty())
        p.drawPixmap(QRectF(QPointF(x, (box.height() - iconSize.height()) / 2), iconSize),
                     icon.pixmap(s(m_look.icon), dpr), QRectF());
    x += s(m_look.icon) + s(m_look.iconGap);
    if (!m_expanded) {
        appTextStyle({.color = Qt::white, .fontSize = s(m_look.text), .fontWeight = 400})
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

void SearchBox::mouseReleaseEvent(QMouseEvent *event)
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
