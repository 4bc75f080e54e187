#include "ui_kit/update_dialog.h"
#include "ui_kit/log_category.h"

#include "control/controller_registry.h"
#include "service_api/update_checker.h"
#include "service_api/update_controller.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/overlay_layer.h"
#include "ui_kit/progress_bar.h"

#include <QAbstractButton>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace talv {

namespace {

const char *const connectedProperty = "talvUpdateDialogsShown";
// The dialog's result when "下次一定" closed it.
const char *const laterResult = "later";

// A button drawn as a filled face with its text centred.
class FaceButton final : public QAbstractButton
{
public:
    FaceButton(const QString &text, QColor face, QColor textColor, QWidget *parent)
        : QAbstractButton(parent), m_face(face), m_textColor(textColor)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

    void setRadius(double radius) { m_radius = radius; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? m_face.darker(115) : m_face);
        const qreal radius = std::min<qreal>(m_radius, height() / 2.0);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        painter.setFont(font());
        painter.setPen(m_textColor);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor m_face;
    QColor m_textColor;
    double m_radius = 0;
};

QString versionText(const QString &version)
{
    return QStringLiteral("版本号：") + version;
}

bool openUpdateDialog(const UpdateDialogLook &look, UpdateChecker *checker, bool force,
                      const QString &url, const QString &version)
{
    UpdateController *controller = ControllerRegistry::instance().find<UpdateController>();
    OverlayLayer *layer = OverlayLayer::current();
    if (!controller || !layer || !layer->host()) {
        qCWarning(uiLog).noquote()
            << "[Update] no update controller or window for the update dialog";
        // Nothing will close a dialog, so the check's work ends here.
        if (checker)
            checker->release();
        return false;
    }
    const QPointer<UpdateChecker> owner(checker);
    const QPointer<UpdateController> state(controller);
    auto upgrade = [owner, state, url] {
        if (!owner || !state)
            return;
        state->setUpdating(true);
        owner->startDownload(url);
    };
    OverlayDialogOptions options;
    options.tag = UpdateController::dialogTag();
    options.outsideTapCloses = false;
    layer->showDialog(new UpdateDialog(*controller, look, force, version, std::move(upgrade)),
                      options, [owner](const QVariant &result) {
                          if (!owner)
                              return;
                          if (result.toString() == QLatin1String(laterResult))
                              owner->postpone();
                          else
                              owner->release();
                      });
    return true;
}

} // namespace

UpdateDialogLook UpdateDialogLook::phone()
{
    UpdateDialogLook look;
    look.box = {702, 430};
    look.radius = 24;
    look.sidePadding = 32;
    look.topPadding = 56;
    look.bottomPadding = 40;
    look.titleSize = 36;
    look.titleWeight = 700;
    look.lineGap = 24;
    look.versionSize = 36;
    look.button = {303, 96};
    look.buttonText = 32;
    look.roundButtons = true;
    look.barHeight = 16;
    return look;
}

UpdateDialogLook UpdateDialogLook::tv()
{
    UpdateDialogLook look = phone();
    look.roundButtons = false;
    look.buttonRadius = 16;
    look.focusUpgrade = true;
    return look;
}

UpdateDialogLook UpdateDialogLook::desktop()
{
    UpdateDialogLook look;
    look.box = {280, 162};
    look.radius = 12;
    look.sidePadding = 24;
    look.topPadding = 20;
    look.bottomPadding = 20;
    look.titleSize = 16;
    look.titleWeight = 500;
    look.lineGap = 10;
    look.versionSize = 14;
    look.button = {100, 32};
    look.buttonText = 14;
    look.buttonRadius = 6;
    look.barHeight = 8;
    return look;
}

UpdateDialog::UpdateDialog(UpdateController &controller, const UpdateDialogLook &look, bool force,
                           const QString &version, std::function<void()> upgrade, QWidget *parent)
    : QWidget(parent), m_controller(&controller), m_look(look), m_upgradeAction(std::move(upgrade)),
      m_title(new QLabel(this)), m_version(new QLabel(versionText(version), this)),
      m_bar(new ProgressBar(this))
{
    setObjectName(QStringLiteral("UpdateDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_title->setObjectName(QStringLiteral("UpdateDialogTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_version->setObjectName(QStringLiteral("UpdateDialogVersion"));
    m_version->setAlignment(Qt::AlignCenter);
    m_bar->setObjectName(QStringLiteral("UpdateDialogProgress"));

    if (!force) {
        auto *later = new FaceButton(QStringLiteral("下次一定"), look.laterFace, look.text, this);
        later->setObjectName(QStringLiteral("UpdateDialogLater"));
        connect(later, &QAbstractButton::clicked, this,
                [this] { OverlayLayer::closeDialogOf(this, QString::fromLatin1(laterResult)); });
        m_later = later;
    }
    auto *upgradeButton =
        new FaceButton(QStringLiteral("立即升级"), look.upgradeFace, look.upgradeText, this);
    upgradeButton->setObjectName(QStringLiteral("UpdateDialogUpgrade"));
    connect(upgradeButton, &QAbstractButton::clicked, this, [this] { upgradeNow(); });
    m_upgrade = upgradeButton;
    if (look.focusUpgrade) {
        FocusButton::Options options;
        options.borderRadius = look.roundButtons ? look.button.height() / 2 : look.buttonRadius;
        options.autofocus = true;
        m_upgradeFocus = new FocusButton(
            upgradeButton, [this](QKeyEvent *) { upgradeNow(); }, options, this);
        m_upgradeFocus->setObjectName(QStringLiteral("UpdateDialogUpgradeFocus"));
    }

    connect(&controller, &UpdateController::changed, this, [this] { refresh(); });
    refresh();
    layOut();
}

QSize UpdateDialog::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return {s.px(m_look.box.width()), s.px(m_look.box.height())};
}

void UpdateDialog::upgradeNow()
{
    // Once the download runs the buttons are gone; a select key that still reaches the focus
    // button must not start a second one.
    if (m_controller && m_controller->updating())
        return;
    if (m_upgradeAction)
        m_upgradeAction();
}

void UpdateDialog::refresh()
{
    const bool updating = m_controller && m_controller->updating();
    m_title->setText(updating ? QStringLiteral("正在更新") : QStringLiteral("发现新版本"));
    // "下次一定" stays while the installer downloads: it gives the download up.
    if (m_later)
        m_later->setVisible(true);
    (m_upgradeFocus ? static_cast<QWidget *>(m_upgradeFocus) : m_upgrade)->setVisible(!updating);
    m_bar->setVisible(updating);
    m_bar->setValue(m_controller ? m_controller->progress() : 0.0);
}

bool UpdateDialog::event(QEvent *event)
{
    // The design scale is read again whenever the window may have changed its width.
    switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::ParentChange:
    case QEvent::Show:
        updateGeometry();
        layOut();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void UpdateDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void UpdateDialog::layOut()
{
    const DesignScale s = DesignScale::of(this);
    const UpdateDialogLook &l = m_look;
    const QSize box = sizeHint();
    if (size() != box)
        resize(box);

    appTextStyle({.color = l.text, .fontSize = s(l.titleSize), .fontWeight = l.titleWeight})
        .applyTo(m_title);
    appTextStyle({.color = l.secondaryText, .fontSize = s(l.versionSize)}).applyTo(m_version);
    const int side = s.px(l.sidePadding);
    const int inner = box.width() - 2 * side;
    const int titleHeight = s.px(l.titleSize * 1.5);
    const int versionHeight = s.px(l.versionSize * 1.5);
    m_title->setGeometry(side, s.px(l.topPadding), inner, titleHeight);
    m_version->setGeometry(side, s.px(l.topPadding) + titleHeight + s.px(l.lineGap), inner,
                           versionHeight);

    const QSize button(s.px(l.button.width()), s.px(l.button.height()));
    const int rowTop = box.height() - s.px(l.bottomPadding) - button.height();
    const double radius = l.roundButtons ? l.button.height() / 2 : l.buttonRadius;
    const QFont buttonFont =
        appTextStyle({.fontSize = s(l.buttonText), .fontWeight = 500}).font(font());
    if (auto *later = static_cast<FaceButton *>(m_later)) {
        later->setFont(buttonFont);
        later->setRadius(s(radius));
        later->setGeometry(side, rowTop, button.width(), button.height());
    }
    auto *upgrade = static_cast<FaceButton *>(m_upgrade);
    upgrade->setFont(buttonFont);
    upgrade->setRadius(s(radius));
    const QRect upgradeBox(box.width() - side - button.width(), rowTop, button.width(),
                           button.height());
    if (m_upgradeFocus) {
        upgrade->setFixedSize(button);
        // The glow lies around the button, outside its box.
        const int glow = s.px(6);
        m_upgradeFocus->setGeometry(upgradeBox.adjusted(-glow, -glow, glow, glow));
    } else {
        upgrade->setGeometry(upgradeBox);
    }

    // The bar takes the row, beside "下次一定" when there is one.
    const int barHeight = std::max(1, s.px(l.barHeight));
    const int barLeft = m_later ? side + button.width() + side / 2 : side;
    m_bar->setGeometry(barLeft, rowTop + (button.height() - barHeight) / 2,
                       box.width() - side - barLeft, barHeight);
    m_bar->setColors(l.laterFace, l.upgradeFace);
}

void UpdateDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_look.background);
    const qreal radius = DesignScale::of(this)(m_look.radius);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

bool showUpdateDialog(UpdateChecker *checker, bool force, const QString &url,
                      const QString &version)
{
    return openUpdateDialog(UpdateDialogLook::phone(), checker, force, url, version);
}

bool showTvUpdateDialog(UpdateChecker *checker, bool force, const QString &url,
                        const QString &version)
{
    return openUpdateDialog(UpdateDialogLook::tv(), checker, force, url, version);
}

bool showDesktopUpdateDialog(UpdateChecker *checker, bool force, const QString &url,
                             const QString &version)
{
    return openUpdateDialog(UpdateDialogLook::desktop(), checker, force, url, version);
}

void showUpdateDialogsOf(UpdateController &controller)
{
    if (controller.property(connectedProperty).toBool())
        return;
    controller.setProperty(connectedProperty, true);
    QObject::connect(&controller, &UpdateController::dialogRequested, &controller,
                     [](UpdateChecker *checker, UpdateDialogForm form, bool force,
                        const QString &url, const QString &version) {
                         switch (form) {
                         case UpdateDialogForm::tv:
                             showTvUpdateDialog(checker, force, url, version);
                             return;
                         case UpdateDialogForm::desktop:
                             showDesktopUpdateDialog(checker, force, url, version);
                             return;
                         case UpdateDialogForm::phone:
                             showUpdateDialog(checker, force, url, version);
                             return;
                         }
                     });
    QObject::connect(&controller, &UpdateController::closeRequested, &controller,
                     [](const QString &tag) {
                         if (OverlayLayer *layer = OverlayLayer::current())
                             layer->closeByTag(tag);
                     });
    // The top-most dialog (the update dialog), never a loading overlay shown above it.
    QObject::connect(&controller, &UpdateController::closeTopRequested, &controller, [] {
        if (OverlayLayer *layer = OverlayLayer::current()) {
            if (QWidget *top = layer->dialogContent())
                OverlayLayer::closeDialogOf(top);
        }
    });
}

} // namespace talv
