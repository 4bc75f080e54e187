#include "screens/desktop/desktop_login_window.h"
#include "ui_kit/log_category.h"

#include "base/package_info.h"
#include "base/timings.h"
#include "control/app_controller.h"
#include "control/connection_session.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "screens/desktop/desktop_background.h"
#include "screens/desktop/desktop_login_form.h"
#include "screens/desktop/desktop_register_page.h"
#include "service_api/api_client.h"
#include "service_api/register_controller.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/image_view.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/tap_filter.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>

namespace talv {

// The window in design units (desktop design size 1000 × 680).
struct DesktopLoginWindow::Sizes
{
    static constexpr double titleBarHeight = 43;
    static constexpr double buttonWidth = 20;
    static constexpr double buttonGap = 5;
    static constexpr double buttonRight = 20;
    static constexpr QSizeF pageArea{430, 532};
    static constexpr double versionMargin = 18;
    static constexpr double versionSize = 16;
    static constexpr double connectionLeft = 20;
    static constexpr double connectionSize = 14;
};

DesktopLoginWindow::DesktopLoginWindow(QWidget *parent)
    : QWidget(parent), m_background(new DesktopBackground(this)),
      m_titleBar(new QWidget(m_background)),
      m_minimise(cachedImage(QStringLiteral("pc_window_min.png"), Sizes::buttonWidth, m_titleBar)),
      m_close(cachedImage(QStringLiteral("pc_window_close.png"), Sizes::buttonWidth, m_titleBar)),
      m_pageArea(new QWidget(m_background)), m_loginForm(nullptr), m_registerPage(nullptr),
      m_version(new StyledText(
          QString(), {.color = Qt::white, .fontSize = Sizes::versionSize, .fontWeight = 400},
          m_background)),
      m_connection(new StyledText(
          QStringLiteral("加速连接运行中"),
          {.color = QColor(0x4C, 0xD9, 0x64), .fontSize = Sizes::connectionSize, .fontWeight = 400},
          m_titleBar)),
      m_slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("DesktopLoginWindow"));
    setWindowTitle(objectName());
    m_titleBar->setObjectName(QStringLiteral("loginTitleBar"));
    m_minimise->setObjectName(QStringLiteral("loginWindowMin"));
    m_close->setObjectName(QStringLiteral("loginWindowClose"));
    m_minimise->setFallback(ImageView::Fallback::minimise);
    m_close->setFallback(ImageView::Fallback::close);
    m_pageArea->setObjectName(QStringLiteral("loginPages"));
    m_connection->setObjectName(QStringLiteral("connectionRunning"));
    // Signing out keeps the connection: the window says when one runs.
    m_connection->hide();
    if (ConnectionSession *session = ConnectionSession::inUse()) {
        session->follow(m_connection, [this](SDConnectStatus status) {
            m_connection->setVisible(status != SDConnectStatus::wait);
        });
    }
    m_version->setObjectName(QStringLiteral("versionText"));
    m_version->setAlignment(Qt::AlignCenter);

    TapFilter::attach(m_minimise, [this] {
        if (QWidget *top = window(); top && top->isWindow())
            top->showMinimized();
    });
    TapFilter::attach(m_close, [] {
        if (AppController *controller = GlobalState::instance().appController())
            controller->handleClose();
    });
    m_titleBar->installEventFilter(this);

    // The values typed on the register page live in the registered controller, which outlives
    // this window (a present one is kept).
    RegisterController &registration = ControllerRegistry::instance().put<RegisterController>(
        [] { return std::make_unique<RegisterController>(ApiClient::instance()); });
    m_loginForm = new DesktopLoginForm([this] { showRegisterPage(); }, m_pageArea);
    m_registerPage = new DesktopRegisterPage(
        registration, [this] { showLoginPage(); }, m_pageArea);

    m_slide->setEasingCurve(QEasingCurve::InOutCubic);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    connect(m_slide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { placePages(value.toDouble()); });
    placePages(1.0);

    const QPointer<DesktopLoginWindow> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->loadVersion();
    });
}

void DesktopLoginWindow::loadVersion()
{
    const QString version = PackageInfo::current().version;
    if (version.isEmpty())
        return;
    m_versionText = QStringLiteral("v") + version;
    m_version->setText(m_versionText);
    layOut();
}

void DesktopLoginWindow::showLoginPage()
{
    animateTo(0);
}

void DesktopLoginWindow::showRegisterPage()
{
    animateTo(1);
}

void DesktopLoginWindow::animateTo(int index)
{
    if (index == m_pageIndex)
        return;
    m_fromIndex = m_pageIndex;
    m_pageIndex = index;
    qCDebug(uiLog).noquote() << QStringLiteral("监听到index的变化：") + QString::number(index);
    m_slide->stop();
    m_slide->setDuration(int(timings().pageAnimation.count()));
    m_slide->start();
}

void DesktopLoginWindow::placePages(double progress)
{
    // Page i lies at i page widths; the view slides from the old page to the new one.
    const int width = m_pageArea->width();
    const double offset = (m_fromIndex + (m_pageIndex - m_fromIndex) * progress) * width;
    const QSize size = m_pageArea->size();
    m_loginForm->setGeometry(QRect(QPoint(int(-offset), 0), size));
    m_registerPage->setGeometry(QRect(QPoint(int(width - offset), 0), size));
    m_loginForm->setVisible(progress < 1.0 || m_pageIndex == 0);
    m_registerPage->setVisible(progress < 1.0 || m_pageIndex == 1);
}

void DesktopLoginWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void DesktopLoginWindow::layOut()
{
    const DesignScale s = DesignScale::of(this);
    m_background->setGeometry(rect());
    const int barHeight = s.px(Sizes::titleBarHeight);
    m_titleBar->setGeometry(0, 0, width(), barHeight);
    const int button = s.px(Sizes::buttonWidth);
    const int closeLeft = width() - s.px(Sizes::buttonRight) - button;
    const QSize closeSize = m_close->sizeHint();
    const QSize minSize = m_minimise->sizeHint();
    m_close->setGeometry(closeLeft, (barHeight - closeSize.height()) / 2, button,
                         closeSize.height());
    m_minimise->setGeometry(closeLeft - s.px(Sizes::buttonGap) - button,
                            (barHeight - minSize.height()) / 2, button, minSize.height());

    // The page area is centred in what the title bar leaves.
    const QSize area(s.px(Sizes::pageArea.width()), s.px(Sizes::pageArea.height()));
    const int restHeight = height() - barHeight;
    m_pageArea->setGeometry((width() - area.width()) / 2,
                            barHeight + std::max(0, (restHeight - area.height()) / 2), area.width(),
                            area.height());
    placePages(m_slide->state() == QAbstractAnimation::Running ? m_slide->currentValue().toDouble()
                                                               : 1.0);

    const QSize connection = m_connection->sizeHint();
    m_connection->setGeometry(s.px(Sizes::connectionLeft), (barHeight - connection.height()) / 2,
                              connection.width(), connection.height());

    const QSize version = m_version->sizeHint();
    const int margin = s.px(Sizes::versionMargin);
    m_version->setGeometry((width() - version.width()) / 2, height() - margin - version.height(),
                           version.width(), version.height());
    m_version->raise();
}

bool DesktopLoginWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A press on the title bar moves the window with the pointer (not while full screen).
    if (watched == m_titleBar && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        QWidget *top = window();
        if (top && !top->isFullScreen() && top->windowHandle())
            top->windowHandle()->startSystemMove();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace talv
