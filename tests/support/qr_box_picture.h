#pragma once

// What a screen test reads off the white square that holds a login QR code.

#include "ui_kit/qr_code_view.h"

#include <QImage>
#include <QWidget>

namespace talv::test {

// The square shows a code: a dark module of the top-left finder pattern, just inside the quiet
// zone, differs from the quiet zone's white in the middle of the top edge (clear of a rounded
// corner). Under a veil with no code both read the same dark grey.
inline bool qrCodeShows(QWidget *box)
{
    const QImage picture = box->grab().toImage();
    const int inside = QrCodeView::quietZone + 2;
    return picture.pixelColor(inside, inside) != picture.pixelColor(picture.width() / 2, 2);
}

} // namespace talv::test
