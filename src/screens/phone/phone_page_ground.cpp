/*
 * Turns a page's background grey and keeps a picture across its top by watching the page's resize
 * events through an event filter, so the page needs no code of its own for it.
 */
#include "screens/phone/phone_page_ground.h"

#include "ui_kit/image_view.h"

#include <QEvent>
#include <QWidget>

namespace talv {

namespace {

const QColor ground(0xF5, 0xF6, 0xF8);
// The top picture spans the design width of the form.
constexpr double designWidth = 750;

} // namespace

// The page becomes the parent and deletes the object, so a caller may drop the returned pointer.
PhonePageGround *PhonePageGround::attach(QWidget *page, const QString &topImage)
{
    return new PhonePageGround(page, topImage);
}

PhonePageGround::PhonePageGround(QWidget *page, const QString &topImage)
    : QObject(page), m_page(page),
      m_top(new ImageView(AppImage::asset(topImage), designWidth, page))
{
    // Without auto-fill a child widget would not paint the palette's Window colour.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, ground);
    page->setPalette(palette);
    m_top->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_top->lower();
    page->installEventFilter(this);
    place();
}

bool PhonePageGround::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

void PhonePageGround::place()
{
    m_top->setGeometry(0, 0, m_page->width(), m_top->sizeHint().height());
    m_top->lower();
}

} // namespace talv
