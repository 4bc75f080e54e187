#include "app/app_window.h"

#include "app/app_root.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace talv {

AppWindow::AppWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AppWindow"));
    setWindowTitle(QString::fromLatin1(title));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

AppWindow::~AppWindow() = default;

void AppWindow::holdFirstFrame()
{
    m_held = true;
    setUpdatesEnabled(false);
}

void AppWindow::releaseFirstFrame()
{
    if (!m_held)
        return;
    m_held = false;
    setUpdatesEnabled(true);
    update();
}

void AppWindow::setUpDesktop(const WindowProps &props)
{
    const QSize size(qRound(props.width), qRound(props.height));
    setMinimumSize(size);
    setMaximumSize(size);
    resize(size);
    setWindowFlag(Qt::FramelessWindowHint, true);
    if (props.left && props.top)
        move(qRound(*props.left), qRound(*props.top));
    show();
    raise();
    activateWindow();
}

void AppWindow::setUpOther(QSize size)
{
    resize(size);
    show();
}

void AppWindow::setRoot(AppRoot *root)
{
    m_root = root;
    layout()->addWidget(root);
}

void AppWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (onCloseRequested)
        onCloseRequested();
}

void AppWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        emit firstShown();
    }
}

} // namespace talv
