/*
 * Lays toasts, one loading overlay and a stack of dialogs over a host window, as child widgets
 * that cover it. Toasts wait in a queue and show one at a time; dialogs sit in m_dialogs in
 * opening order, each with a Backdrop around its content. Timer, outside press, closeDialogOf(),
 * closeByTag(), close() and the destructor end a dialog through finishDialog(), which drops the
 * entry before it tells anyone. An event filter on the host keeps sizes and stacking right as the
 * window changes.
 */
#include "ui_kit/overlay_layer.h"

#include "base/timings.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace talv {

namespace {

// Holds the layer created last. The QPointer turns null by itself should that layer be destroyed.
QPointer<OverlayLayer> &currentLayer()
{
    static QPointer<OverlayLayer> layer;
    return layer;
}

// Everything behind a dialog, blurred (Gaussian, sigma about 5).
QPixmap blurred(const QPixmap &source)
{
    if (source.isNull())
        return {};
    // The scene owns the item and the item owns the effect, so all three go when the function
    // returns.
    QGraphicsScene scene;
    QGraphicsPixmapItem *item = scene.addPixmap(source);
    auto *effect = new QGraphicsBlurEffect;
    effect->setBlurRadius(10.0 * source.devicePixelRatio());
    effect->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(effect);
    QPixmap out(source.size());
    // A new pixmap's content is undefined until it is filled.
    out.fill(Qt::transparent);
    {
        QPainter painter(&out);
        // The sharp picture under the blurred one keeps the edges opaque.
        painter.drawPixmap(0, 0, source);
        const QRectF rect(0, 0, source.width(), source.height());
        scene.render(&painter, rect, rect);
    }
    out.setDevicePixelRatio(source.devicePixelRatio());
    return out;
}

// The full-window backdrop of an overlay: an optional blurred picture of the window, a dimming
// colour, and the overlay's box in the middle. A press on the backdrop itself (beside the box)
// runs `pressedOutside`.
class Backdrop final : public QWidget
{
public:
    Backdrop(QWidget *host, QColor dim, QPixmap background)
        : QWidget(host), m_dim(dim), m_background(std::move(background))
    {
        // Qt fills no background of its own, so the window shows through the dim when there is no
        // blurred picture.
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(host->rect());
        m_layout = new QGridLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
    }

    void setContent(QWidget *content)
    {
        // Deletes only the layout's item; the widget it held lives on, and showDialog() disposes
        // of the replaced content itself.
        while (QLayoutItem *item = m_layout->takeAt(0))
            delete item;
        content->setParent(this);
        m_layout->addWidget(content, 0, 0, Qt::AlignCenter);
        content->show();
    }

    std::function<void()> pressedOutside;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (!m_background.isNull())
            painter.drawPixmap(rect(), m_background);
        painter.fillRect(rect(), m_dim);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Accepted presses do not travel on to the host. The loading overlay sets no callback, so
        // there a press is simply swallowed.
        event->accept();
        if (pressedOutside)
            pressedOutside();
    }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }

private:
    QColor m_dim;
    QPixmap m_background;
    QGridLayout *m_layout = nullptr;
};

// A dark rounded box for toasts and the loading overlay.
class DarkBox final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 0xCC));
        const qreal radius = DesignScale::of(this)(8);
        painter.drawRoundedRect(rect(), radius, radius);
    }
};

// The loading overlay's turning arc.
class Spinner final : public QWidget
{
public:
    explicit Spinner(QWidget *parent) : QWidget(parent)
    {
        // A child of the spinner, so it stops with it. A turn takes one second and repeats without
        // end: after 250 ms the angle is 90.
        auto *turn = new QVariantAnimation(this);
        turn->setStartValue(0.0);
        turn->setEndValue(360.0);
        turn->setDuration(1000);
        turn->setLoopCount(-1);
        connect(turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_angle = value.toDouble();
            update();
        });
        turn->start();
    }
    QSize sizeHint() const override
    {
        const int side = DesignScale::of(this).px(36);
        return {side, side};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal width = qMax(2.0, DesignScale::of(this)(3));
        painter.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap));
        // Pulled in by the pen's width, since half the stroke lies outside the line and would be
        // cut off.
        const QRectF r = QRectF(rect()).adjusted(width, width, -width, -width);
        // Angles are in sixteenths of a degree and count anticlockwise, so the minus turns the arc
        // clockwise: an angle of 90 starts it at -1440. The span of 270 degrees leaves a quarter
        // open.
        painter.drawArc(r, int(-m_angle * 16), 270 * 16);
    }

private:
    double m_angle = 0;
};

QLabel *whiteText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    appTextStyle({.color = QColor(Qt::white), .fontSize = DesignScale::of(parent)(14)})
        .applyTo(label);
    return label;
}

QWidget *boxWith(QWidget *parent, const std::function<void(QWidget *, QVBoxLayout *)> &fill)
{
    auto *box = new DarkBox(parent);
    auto *layout = new QVBoxLayout(box);
    const DesignScale s = DesignScale::of(parent);
    layout->setContentsMargins(s.px(20), s.px(12), s.px(20), s.px(12));
    layout->setSpacing(s.px(10));
    fill(box, layout);
    // Two thirds of the parent, but not under 200: a parent 900 wide allows 600, one 240 wide
    // gives 160 and so 200. The parent must have its final geometry before this is called.
    box->setMaximumWidth(qMax(200, parent->width() * 2 / 3));
    return box;
}

} // namespace

OverlayLayer::OverlayLayer(QWidget *host) : QObject(host), m_host(host)
{
    // A later layer takes over as the current one.
    currentLayer() = this;
    host->installEventFilter(this);
    m_toastTimer = new QTimer(this);
    m_toastTimer->setSingleShot(true);
    connect(m_toastTimer, &QTimer::timeout, this, [this] {
        delete m_toastView.data();
        showNextToast();
        emit changed();
    });
    m_loadingTimer = new QTimer(this);
    m_loadingTimer->setSingleShot(true);
    connect(m_loadingTimer, &QTimer::timeout, this, &OverlayLayer::closeLoading);
}

// Newest first. The list is read afresh on each round, so a dialog that a callback opens meanwhile
// is finished too. The current layer is cleared only if it is still this one, as a newer layer may
// have taken its place.
OverlayLayer::~OverlayLayer()
{
    // The dialogs' owners hear that they are gone.
    while (!m_dialogs.isEmpty())
        finishDialog(m_dialogs.size() - 1, {});
    if (currentLayer() == this)
        currentLayer() = nullptr;
}

OverlayLayer *OverlayLayer::current()
{
    return currentLayer();
}

void OverlayLayer::showToast(const QString &text)
{
    // Queued in either case; while another toast is up, the timer's handler fetches this one when
    // that toast ends.
    m_toasts.enqueue(text);
    if (!m_toastView)
        showNextToast();
    emit changed();
}

QString OverlayLayer::currentToast() const
{
    return m_toastView ? m_toastView->property("talvText").toString() : QString();
}

void OverlayLayer::showNextToast()
{
    if (m_toasts.isEmpty() || !m_host)
        return;
    const QString text = m_toasts.dequeue();
    auto *holder = new QWidget(m_host);
    // Presses go through the toast's full-window holder to whatever lies below.
    holder->setAttribute(Qt::WA_TransparentForMouseEvents);
    holder->setObjectName(QStringLiteral("OverlayToast"));
    // Kept on the widget so that currentToast() can read it back.
    holder->setProperty("talvText", text);
    // Before the box is built, which takes its widest size from the holder.
    holder->setGeometry(m_host->rect());
    auto *layout = new QGridLayout(holder);
    layout->addWidget(
        boxWith(holder,
                [&text](QWidget *box, QVBoxLayout *l) { l->addWidget(whiteText(text, box)); }),
        0, 0, Qt::AlignCenter);
    m_toastView = holder;
    holder->show();
    raiseAll();
    m_toastTimer->start(timings().toastDuration);
}

void OverlayLayer::showLoading(const QString &text,
                               std::optional<std::chrono::milliseconds> displayTime)
{
    if (!m_host)
        return;
    // A second call replaces the overlay; listeners hear of it once, at the end.
    delete m_loading.data();
    auto *backdrop = new Backdrop(m_host, QColor(0, 0, 0, 0x33), {});
    backdrop->setObjectName(QStringLiteral("OverlayLoading"));
    backdrop->setProperty("talvText", text);
    backdrop->setContent(boxWith(backdrop, [&text](QWidget *box, QVBoxLayout *l) {
        l->addWidget(new Spinner(box), 0, Qt::AlignHCenter);
        if (!text.isEmpty())
            l->addWidget(whiteText(text, box));
    }));
    m_loading = backdrop;
    backdrop->show();
    raiseAll();
    // Without a display time the timer must be stopped, or one left from an earlier call would
    // close this overlay.
    if (displayTime)
        m_loadingTimer->start(*displayTime);
    else
        m_loadingTimer->stop();
    emit changed();
}

void OverlayLayer::closeLoading()
{
    m_loadingTimer->stop();
    if (!m_loading)
        return;
    delete m_loading.data();
    emit changed();
}

// None means no overlay is open; an empty string means one is open with just the spinner.
std::optional<QString> OverlayLayer::loadingText() const
{
    if (!m_loading)
        return std::nullopt;
    return m_loading->property("talvText").toString();
}

// Takes over `content`. With the host gone it is deleted at once and `closed` runs with an invalid
// result, so the caller gets an answer either way.
void OverlayLayer::showDialog(QWidget *content, const OverlayDialogOptions &options, Closed closed)
{
    if (!m_host) {
        delete content;
        if (closed)
            closed({});
        return;
    }
    if (options.singlePerTag && !options.tag.isEmpty()) {
        for (qsizetype i = m_dialogs.size() - 1; i >= 0; --i) {
            Dialog &open = m_dialogs[i];
            if (open.options.tag != options.tag)
                continue;
            // The open dialog keeps its place and box; its content and callback are replaced.
            Closed previous = std::exchange(open.closed, std::move(closed));
            QWidget *old = open.content;
            open.options = options;
            placeDialogContent(open, content);
            if (old) {
                // Deleted later, because the call may come from a handler inside the old content.
                old->hide();
                old->deleteLater();
            }
            // The new options decide the time; what was left of the old dialog's is dropped.
            restartTimer(open);
            raiseAll();
            emit changed();
            // Last, when the new dialog is fully in place: the callback may open or close dialogs,
            // and `open` must not be used after that.
            if (previous)
                previous({});
            return;
        }
    }
    // Taken before the new backdrop exists, so the picture shows the window as it was, with any
    // dialogs already open.
    QPixmap background;
    if (options.blurBackground)
        background = blurred(m_host->grab());
    auto *backdrop = new Backdrop(m_host, QColor(0, 0, 0, 0x61), background);
    backdrop->setObjectName(QStringLiteral("OverlayDialog"));
    Dialog dialog;
    dialog.barrier = backdrop;
    // Read before the dialog is shown and can take the focus; finishDialog() gives it back.
    dialog.focusBefore = QApplication::focusWidget();
    dialog.options = options;
    dialog.closed = std::move(closed);
    // Belongs to the backdrop and is deleted with it.
    dialog.timer = new QTimer(backdrop);
    dialog.timer->setSingleShot(true);
    // The callbacks find their dialog by its backdrop, as an index would go stale: with two open,
    // closing the first moves the second from 1 to 0.
    QPointer<QWidget> guard = backdrop;
    connect(dialog.timer, &QTimer::timeout, this, [this, guard] {
        for (qsizetype i = 0; i < m_dialogs.size(); ++i) {
            if (m_dialogs[i].barrier == guard)
                return finishDialog(i, {});
        }
    });
    // The option is read at the time of the press, so options brought in by a replacement under
    // the same tag count here too.
    backdrop->pressedOutside = [this, guard] {
        for (qsizetype i = 0; i < m_dialogs.size(); ++i) {
            if (m_dialogs[i].barrier == guard && m_dialogs[i].options.outsideTapCloses)
                return finishDialog(i, {});
        }
    };
    placeDialogContent(dialog, content);
    restartTimer(dialog);
    m_dialogs.append(dialog);
    // The mask is set before the first show, so the uncovered parts are not dimmed even briefly.
    applyUncovered(backdrop);
    backdrop->show();
    raiseAll();
    emit changed();
}

void OverlayLayer::placeDialogContent(Dialog &dialog, QWidget *content)
{
    dialog.content = content;
    // The mark closeDialogOf() looks for when it climbs up from a widget inside the content.
    content->setProperty("talvOverlayLayer", QVariant::fromValue<QObject *>(this));
    // The cast holds because showDialog() stores nothing but a Backdrop as barrier.
    static_cast<Backdrop *>(dialog.barrier.data())->setContent(content);
}

void OverlayLayer::restartTimer(Dialog &dialog)
{
    if (dialog.options.displayTime)
        dialog.timer->start(*dialog.options.displayTime);
    else
        dialog.timer->stop();
}

// Climbs from any widget of a dialog, such as a button, to the nearest ancestor marked by
// placeDialogContent(), and finishes that dialog with `result`. If the marked widget is no longer
// the content of an open dialog, because it was closed or replaced, nothing happens.
void OverlayLayer::closeDialogOf(QWidget *content, const QVariant &result)
{
    for (QWidget *w = content; w; w = w->parentWidget()) {
        auto *layer =
            qobject_cast<OverlayLayer *>(w->property("talvOverlayLayer").value<QObject *>());
        if (!layer)
            continue;
        for (qsizetype i = 0; i < layer->m_dialogs.size(); ++i) {
            if (layer->m_dialogs[i].content == w)
                return layer->finishDialog(i, result);
        }
        return;
    }
}

void OverlayLayer::finishDialog(qsizetype index, const QVariant &result)
{
    // Taken out first: the callbacks below then see the dialog as closed, a second close cannot
    // find it, and this copy stays valid if they change the list.
    Dialog dialog = m_dialogs.takeAt(index);
    // A dialog that held the focus hands it back to where it was when the dialog opened, rather
    // than to whatever follows it in the window's focus chain.
    QWidget *focused = QApplication::focusWidget();
    // Has to come before hide(), which would itself move the focus on. If the focus is already
    // outside the dialog, it is left alone.
    if (dialog.barrier && focused && dialog.barrier->isAncestorOf(focused) && dialog.focusBefore &&
        dialog.focusBefore->isVisible())
        dialog.focusBefore->setFocus(Qt::OtherFocusReason);
    if (dialog.barrier) {
        // Gone from the screen at once but deleted later, since the close may start in a handler
        // of the dialog's own widgets.
        dialog.barrier->hide();
        dialog.barrier->deleteLater();
    }
    emit changed();
    // A dialog that was dismissed rather than answered passes an invalid result.
    if (dialog.closed)
        dialog.closed(result);
}

void OverlayLayer::closeByTag(const QString &tag)
{
    for (qsizetype i = m_dialogs.size() - 1; i >= 0; --i) {
        // The bound is tested again because a callback may close further dialogs: if closing index
        // 2 empties the list, indexes 1 and 0 are skipped.
        if (i < m_dialogs.size() && m_dialogs[i].options.tag == tag)
            finishDialog(i, {});
    }
}

// Closes one thing per call: the loading overlay if it is up, otherwise the newest dialog. Toasts
// are left to their timer.
void OverlayLayer::close()
{
    if (m_loading)
        return closeLoading();
    if (!m_dialogs.isEmpty())
        finishDialog(m_dialogs.size() - 1, {});
}

bool OverlayLayer::isOpen(const QString &tag) const
{
    return std::any_of(m_dialogs.begin(), m_dialogs.end(),
                       [&tag](const Dialog &d) { return d.options.tag == tag; });
}

// The newest dialog with the tag, or simply the newest one when the tag is empty; null if there is
// none.
QWidget *OverlayLayer::dialogContent(const QString &tag) const
{
    for (qsizetype i = m_dialogs.size() - 1; i >= 0; --i) {
        if (tag.isEmpty() || m_dialogs[i].options.tag == tag)
            return m_dialogs[i].content;
    }
    return nullptr;
}

bool OverlayLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host) {
        // A child is announced while it is still being built, so the raising waits for the next
        // turn of the event loop. The overlays' own widgets trigger it as well, which only repeats
        // the same order.
        if (event->type() == QEvent::Resize)
            layOut();
        else if (event->type() == QEvent::ChildAdded)
            QTimer::singleShot(0, this, &OverlayLayer::raiseAll);
    }
    return QObject::eventFilter(watched, event);
}

void OverlayLayer::layOut()
{
    if (!m_host)
        return;
    const QRect area = m_host->rect();
    for (const Dialog &dialog : std::as_const(m_dialogs)) {
        if (dialog.barrier) {
            dialog.barrier->setGeometry(area);
            // After the new geometry, because the mask is cut from the barrier's rectangle.
            applyUncovered(dialog.barrier);
        }
    }
    if (m_loading)
        m_loading->setGeometry(area);
    if (m_toastView)
        m_toastView->setGeometry(area);
}

void OverlayLayer::keepUncovered(QObject *owner, std::function<QRegion()> region)
{
    // Drops entries whose owner is gone. An owner may be entered more than once; its regions add
    // up.
    m_uncovered.removeIf([](const auto &entry) { return entry.first.isNull(); });
    m_uncovered.append({QPointer<QObject>(owner), std::move(region)});
    refreshUncovered();
}

// The region functions are asked again on each call, so an owner whose region moved must call this
// for the masks of open dialogs to follow.
void OverlayLayer::refreshUncovered()
{
    for (const Dialog &dialog : std::as_const(m_dialogs)) {
        if (dialog.barrier)
            applyUncovered(dialog.barrier);
    }
}

void OverlayLayer::applyUncovered(QWidget *barrier) const
{
    // Presses in a masked-out part reach the widgets below, which also stay undimmed there.
    QRegion uncovered;
    for (const auto &[owner, region] : m_uncovered) {
        if (owner && region)
            uncovered += region();
    }
    // Regions come in the host's coordinates and are shifted into the barrier's. With a barrier of
    // 800 x 600 at the origin and a strip of 800 x 40 uncovered at the top, the mask keeps rows 40
    // to 599.
    if (uncovered.isEmpty())
        barrier->clearMask();
    else
        barrier->setMask(QRegion(barrier->rect()) - uncovered.translated(-barrier->pos()));
}

// raise() puts a widget above its siblings, so the order of the calls is the final stacking,
// bottom to top.
void OverlayLayer::raiseAll()
{
    // Dialogs in the order they were opened, the loading overlay above them, the toast on top.
    for (const Dialog &dialog : std::as_const(m_dialogs)) {
        if (dialog.barrier)
            dialog.barrier->raise();
    }
    if (m_loading)
        m_loading->raise();
    if (m_toastView)
        m_toastView->raise();
}

} // namespace talv
