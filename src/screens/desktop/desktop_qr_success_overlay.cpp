#include "screens/desktop/desktop_qr_success_overlay.h"

#include "ui_kit/image_view.h"
#include "ui_kit/styled_text.h"

#include <QPainter>
#include <QVBoxLayout>

namespace talv {

// Design units.
struct DesktopQrSuccessOverlay::Sizes
{
    static constexpr double iconWidth = 32;
    static constexpr double textSize = 14;
};

DesktopQrSuccessOverlay::DesktopQrSuccessOverlay(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("qrSuccessOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    column->addWidget(cachedImage(QStringLiteral("pc_scan_success.png"), Sizes::iconWidth, this), 0,
                      Qt::AlignHCenter);
    auto *text = new StyledText(QStringLiteral("扫码成功"),
                                {.color = Qt::white, .fontSize = Sizes::textSize}, this);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void DesktopQrSuccessOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0xB3));
}

} // namespace talv
