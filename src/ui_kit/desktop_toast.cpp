/*
 * Draws the status square by hand and puts it into the window's overlay layer. The status given at
 * construction settles everything that follows: which picture iconName() picks, and whether an
 * animation runs that feeds m_angle and repaints the square. show() is the way in for callers; it
 * wraps a new toast in the overlay options and hands it to the layer.
 */
#include "ui_kit/desktop_toast.h"

#include "base/timings.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/overlay_layer.h"

#include <QPainter>
#include <QVariantAnimation>

namespace talv {

DesktopToast::DesktopToast(int status, const QString &message, QWidget *parent)
    : QWidget(parent), m_status(status), m_message(message)
{
    setObjectName(QStringLiteral("DesktopToast"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Other statuses leave m_turn null and m_angle at 0, so turning() is false and their icon is
    // painted upright.
    if (status == 0) {
        // Loading: one clockwise turn per period, evenly, until the toast closes.
        m_turn = new QVariantAnimation(this);
        m_turn->setStartValue(0.0);
        // 360 degrees looks the same as 0, so the jump back at the end of a loop can't be seen.
        // The animation's default easing is linear, which keeps the speed even.
        m_turn->setEndValue(360.0);
        m_turn->setDuration(int(timings().loadingIconTurn.count()));
        m_turn->setLoopCount(-1);
        connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &angle) {
            m_angle = angle.toDouble();
            update();
        });
        m_turn->start();
    }
}

QString DesktopToast::iconName(int status)
{
    switch (status) {
    case 0:
        return QStringLiteral("pc_toast0.png");
    case 1:
        return QStringLiteral("pc_toast1.png");
    case 2:
        return QStringLiteral("pc_toast2.png");
    default:
        return {};
    }
}

bool DesktopToast::turning() const
{
    return m_turn && m_turn->state() == QAbstractAnimation::Running;
}

QSize DesktopToast::sizeHint() const
{
    // The scale comes from the window the toast sits in, so the side is worked out at each call
    // and not stored.
    const int side = DesignScale::of(this).px(96);
    return {side, side};
}

void DesktopToast::paintEvent(QPaintEvent *)
{
    const DesignScale s = DesignScale::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x18, 0x1F, 0x2B, 0xD9));
    painter.drawRoundedRect(rect(), s(12), s(12));

    // y is the running top edge. With a square icon of 24 units the message starts at 18 + 24 + 12
    // = 54, leaving 42 of the 96 units; without an icon name it starts at 18.
    double y = s(18);
    const QString icon = iconName(m_status);
    if (!icon.isEmpty()) {
        const AppImage image = AppImage::cached(icon);
        const QPixmap pixmap = image.pixmap(s(24), devicePixelRatioF());
        const QSizeF size = image.sizeAt(s(24));
        if (!pixmap.isNull()) {
            const QPointF centre(width() / 2.0, y + size.height() / 2);
            painter.save();
            // The origin moves to the icon's centre so that it turns on the spot; the picture is
            // then drawn from minus half its size. The save and restore around this keep the
            // message from turning too.
            painter.translate(centre);
            painter.rotate(m_angle);
            painter.drawPixmap(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), pixmap,
                               pixmap.rect());
            painter.restore();
        }
        // Outside the pixmap check: a picture that has no pixmap still takes its room, and the
        // message stays in place.
        y += size.height() + s(12);
    }
    appTextStyle({.color = QColor(Qt::white), .fontSize = s(14), .fontWeight = 400})
        .applyTo(painter);
    painter.drawText(QRectF(0, y, width(), height() - y), Qt::AlignHCenter | Qt::AlignTop,
                     m_message);
}

void DesktopToast::show(int status, const QString &message, std::chrono::milliseconds displayTime)
{
    // Without a current layer nothing is shown, and the caller isn't told.
    OverlayLayer *layer = OverlayLayer::current();
    if (!layer)
        return;
    OverlayDialogOptions options;
    options.tag = QString::fromLatin1(tag);
    options.singlePerTag = true;
    options.outsideTapCloses = false;
    options.displayTime = displayTime;
    layer->showDialog(new DesktopToast(status, message), options);
}

} // namespace talv
