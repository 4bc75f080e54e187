/*
 * Builds a one-line input from an icon, a frameless QLineEdit and optional widgets in a row, and
 * paints the rounded box behind them itself. The line edit's focus events arrive through an event
 * filter, which keeps m_focused, the clear image and the painted border in step and reports the
 * change. applySizes() is the one place that turns the look's design units into margins, spacing,
 * field width and font; it runs at construction, after a widget is added and on every resize, so
 * that the row follows the window's scale.
 */
#include "ui_kit/field_box.h"

#include "ui_kit/app_palette.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/image_view.h"
#include "ui_kit/tap_filter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace talv {

// The text colour isn't set here, so it stays at the white default of Look, as it does in tv();
// phone() sets a dark one for its light box.
FieldBox::Look FieldBox::Look::desktop()
{
    return Look{.padding = 12,
                .iconWidth = 16,
                .gap = 8,
                .clearWidth = 20,
                .radius = 8,
                .border = 1,
                .textSize = 15,
                .fill = QColor(0xFF, 0xFF, 0xFF, 0x14),
                .focusBorder = AppPalette::loginAccent,
                .hint = QColor(0xFF, 0xFF, 0xFF, 0x66)};
}

FieldBox::Look FieldBox::Look::tv()
{
    return Look{.padding = 24,
                .iconWidth = 24,
                .gap = 16,
                .clearWidth = 0,
                .radius = 12,
                .border = 0,
                .textSize = 24,
                .fill = QColor(0x3E, 0x47, 0x5C),
                .focusBorder = AppPalette::loginAccent,
                .hint = QColor(0xFF, 0xFF, 0xFF, 0x59)};
}

FieldBox::Look FieldBox::Look::phone()
{
    return Look{.padding = 36,
                .iconWidth = 40,
                .gap = 20,
                .clearWidth = 36,
                .radius = 16,
                .border = 3,
                .textSize = 30,
                .fill = QColor(0xF5, 0xF6, 0xF8),
                .focusBorder = Qt::black,
                .hint = QColor(0, 0, 0, 0x59),
                .text = QColor(0x1A, 0x1A, 0x1A)};
}

// A slash in the icon's name marks it as an asset path; a bare file name is taken from the cached
// pictures.
FieldBox::FieldBox(const Options &options, QWidget *parent)
    : QWidget(parent), m_options(options), m_row(new QHBoxLayout(this)),
      m_icon(new ImageView(options.icon.contains(QLatin1Char('/')) ? AppImage::asset(options.icon)
                                                                   : AppImage::cached(options.icon),
                           options.look.iconWidth, this)),
      m_field(new QLineEdit(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_field->setFrame(false);
    m_field->setPlaceholderText(options.hint);
    QPalette palette = m_field->palette();
    // The field's own background has to be transparent, or it would cover the fill that
    // paintEvent() draws beneath it.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, m_options.look.text);
    palette.setColor(QPalette::PlaceholderText, m_options.look.hint);
    m_field->setPalette(palette);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    if (options.hidden) {
        m_field->setEchoMode(QLineEdit::Password);
        // The style property takes the character as a number, so '*' is written as 42.
        m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none;"
                                              " lineedit-password-character: %1; }")
                                   .arg(options.maskCharacter.unicode()));
    } else {
        m_field->setStyleSheet(
            QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    }
    // Focus goes to the line edit, not to this box, so the box has to listen in on its events.
    m_field->installEventFilter(this);

    m_row->addWidget(m_icon);
    // A field of fixed width gets no stretch, and the empty stretch added after it takes up the
    // spare room, pushing later widgets to the right edge. Otherwise the field itself takes what
    // is left.
    m_row->addWidget(m_field, options.fieldWidth ? 0 : 1);
    if (options.fieldWidth)
        m_row->addStretch(1);
    if (options.clearable) {
        m_clear = cachedImage(QStringLiteral("pc_clear.png"), m_options.look.clearWidth, this);
        m_clear->setVisible(false);
        // The tap is only passed on; the text stays as it is until a listener changes it.
        TapFilter::attach(m_clear, [this] { emit clearTapped(); });
        m_row->addWidget(m_clear);
    }
    // Without a parent the box counts as its own window here, so these sizes are provisional; the
    // resize event Qt delivers by the first show sets them again.
    applySizes();
}

void FieldBox::addTrailing(QWidget *widget)
{
    widget->setParent(this);
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
    // The new widget takes room from a field of fixed width, so that width has to be worked out
    // again.
    applySizes();
}

void FieldBox::setBorder(std::optional<QColor> colour)
{
    if (m_border == colour)
        return;
    m_border = colour;
    update();
}

QSize FieldBox::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return QSize(s.px(m_options.box.width()), s.px(m_options.box.height()));
}

bool FieldBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        // Signal and repaint follow a real change only, so a repeated event of the same kind is
        // ignored.
        if (focused != m_focused) {
            m_focused = focused;
            if (m_clear)
                m_clear->setVisible(focused);
            update();
            emit focusChanged(focused);
        }
    }
    // The event is passed on, not swallowed; the line edit needs it for its cursor and its own
    // focus handling.
    return QWidget::eventFilter(watched, event);
}

void FieldBox::paintEvent(QPaintEvent *)
{
    const DesignScale s = DesignScale::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At least one pixel, so a border still shows on a small window or with a look whose border is
    // 0, as in tv(). A pen paints half its width on each side of the path, so the box is drawn in
    // by half: a border of 3 units at factor 0.5 is 1.5 pixels wide and moves the edge in by 0.75.
    const double borderWidth = std::max(1.0, s(m_options.look.border));
    const QRectF box = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2,
                                               -borderWidth / 2);
    QPainterPath path;
    path.addRoundedRect(box, s(m_options.look.radius), s(m_options.look.radius));
    painter.fillPath(path, m_options.look.fill);
    // A colour from setBorder() wins over the focus colour and is drawn with or without the focus.
    if (m_border || (m_options.focusBorder && m_focused)) {
        painter.setPen(QPen(m_border.value_or(m_options.look.focusBorder), borderWidth));
        painter.drawPath(path);
    }
}

void FieldBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applySizes();
}

void FieldBox::applySizes()
{
    const DesignScale s = DesignScale::of(this);
    m_row->setContentsMargins(s.px(m_options.look.padding), 0, s.px(m_options.look.padding), 0);
    m_row->setSpacing(s.px(m_options.look.gap));
    // The field keeps its width only as far as the box leaves room for it (the e-mail code
    // button shares the row).
    if (m_options.fieldWidth) {
        // With the desktop look and a box 334 wide this starts at 334 - 24 - 16 - 8 = 286 units.
        int room = s.px(m_options.box.width() - 2 * m_options.look.padding -
                        m_options.look.iconWidth - m_options.look.gap);
        for (int i = 0; i < m_row->count(); ++i) {
            // A stretch item has no widget and is passed over. The clear image is counted even
            // while hidden, so the field doesn't change width when focus shows it.
            QWidget *widget = m_row->itemAt(i)->widget();
            if (widget && widget != m_icon && widget != m_field)
                room -= widget->sizeHint().width() + s.px(m_options.look.gap);
        }
        // At factor 1, a trailing widget 90 wide takes 98 with its gap and leaves 188 of the 286,
        // so a field asked to be 200 wide gets 188. The lower bound of 0 covers a row whose other
        // widgets need more than the box has.
        m_field->setFixedWidth(std::max(0, std::min(s.px(*m_options.fieldWidth), room)));
    }
    m_field->setFont(appTextStyle({.fontSize = s(m_options.look.textSize)}).font(font()));
}

} // namespace talv
