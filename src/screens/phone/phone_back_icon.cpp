#include "screens/phone/phone_back_icon.h"

#include "ui_kit/app_image.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/image_view.h"
#include "ui_kit/screen_events.h"
#include "ui_kit/tap_filter.h"

#include <QPointer>
#include <QVBoxLayout>

namespace talv {

PhoneBackIcon::PhoneBackIcon(QWidget *page, double touchSide, double iconWidth, QWidget *parent)
    : QWidget(parent), m_touchSide(touchSide)
{
    setObjectName(QStringLiteral("backIcon"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *arrow =
        new ImageView(AppImage::asset(QStringLiteral("images/proxy/back.png")), iconWidth, this);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(arrow, 0, Qt::AlignCenter);
    TapFilter::attach(this, [page = QPointer<QWidget>(page)] {
        if (page)
            ScreenEvents::instance().closePage(page);
    });
}

QSize PhoneBackIcon::sizeHint() const
{
    const int side = DesignScale::of(this).px(m_touchSide);
    return QSize(side, side);
}

} // namespace talv
