/*
 * Sets up a scroll area without frame or horizontal bar, its viewport painted in the given ground
 * colour.
 */
#include "screens/phone/phone_scroll_page.h"

namespace talv {

PhoneScrollPage::PhoneScrollPage(const QColor &ground, QWidget *content, QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ground);
    setPalette(palette);
    setAutoFillBackground(true);
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
    content->setAutoFillBackground(false);
    // The scroll area takes ownership of the content and deletes it with itself.
    setWidget(content);
}

} // namespace talv
