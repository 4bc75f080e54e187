#include "ui_kit/scan_torch_button.h"

#include "platform/code_scanner.h"
#include "ui_kit/scan_icons.h"

#include <QPainter>

namespace talv {

ScanTorchButton::ScanTorchButton(CodeScanner *scanner, QWidget *parent)
    : QAbstractButton(parent), m_scanner(scanner)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_scanner)
            m_scanner->toggleTorch();
    });
    if (m_scanner)
        connect(m_scanner, &CodeScanner::stateChanged, this, &ScanTorchButton::follow);
    follow();
}

QSize ScanTorchButton::sizeHint() const
{
    return {iconSize + 2 * padding, iconSize + 2 * padding};
}

void ScanTorchButton::follow()
{
    setEnabled(m_scanner && m_scanner->torchState() != TorchState::Unavailable);
    update();
}

void ScanTorchButton::paintEvent(QPaintEvent *)
{
    const TorchState torch = m_scanner ? m_scanner->torchState() : TorchState::Unavailable;
    QColor ground = Qt::transparent;
    ScanIcons::Icon icon = ScanIcons::Icon::TorchOff;
    switch (torch) {
    case TorchState::Auto:
        ground = QColor(0xFF9800);
        icon = ScanIcons::Icon::TorchAuto;
        break;
    case TorchState::On:
        ground = QColor(0xFF9800);
        icon = ScanIcons::Icon::TorchOn;
        break;
    case TorchState::Off:
        ground = QColor(0, 0, 0, 31);
        break;
    case TorchState::Unavailable:
        break;
    }
    QPainter painter(this);
    ScanIcons::paintButton(painter, icon, size(), iconSize, padding, ground);
}

} // namespace talv
