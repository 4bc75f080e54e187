#include "platform/code_scanner.h"
#include "platform/scan_window.h"

namespace talv {

CodeScanner::CodeScanner(QObject *parent) : QObject(parent) {}

CodeScanner::~CodeScanner() = default;

void CodeScanner::setScanWindow(QRectF window, QSizeF view)
{
    m_window = window;
    m_view = view;
}

QRect CodeScanner::frameArea(QSize frame) const
{
    return ScanWindow::inFrame(m_window, m_view, frame);
}

void CodeScanner::setState(bool running, TorchState torch)
{
    if (running == m_running && torch == m_torch)
        return;
    m_running = running;
    m_torch = torch;
    emit stateChanged();
}

} // namespace talv
