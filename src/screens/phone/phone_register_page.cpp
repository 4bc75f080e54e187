/*
 * Puts a back icon and the registration form on the scrolling content widget and closes itself
 * once the form reports a registration. The page stacks the two on a resize and passes their total
 * height to the scroll area.
 */
#include "screens/phone/phone_register_page.h"

#include "control/controller_registry.h"
#include "screens/phone/phone_back_icon.h"
#include "screens/phone/phone_register_form.h"
#include "service_api/api_client.h"
#include "service_api/register_controller.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/screen_events.h"

namespace talv {

namespace {

// Design units.
constexpr double registerBackTouch = 50;
constexpr double registerBackIcon = 40;
constexpr double registerBackInset = 20;

RegisterController &registeredRegisterController()
{
    return ControllerRegistry::instance().put<RegisterController>(
        [] { return std::make_unique<RegisterController>(ApiClient::instance()); });
}

} // namespace

// The base constructor has already installed the new content widget, so widget() is valid in the
// initialisers; as its children, icon and form scroll along with it.
PhoneRegisterPage::PhoneRegisterPage(QWidget *parent)
    : PhoneScrollPage(Qt::white, new QWidget, parent),
      m_back(new PhoneBackIcon(this, registerBackTouch, registerBackIcon, widget())),
      // Registered, back to the login page.
      m_form(new PhoneRegisterForm(
          registeredRegisterController(), [this] { ScreenEvents::instance().closePage(this); },
          widget()))
{
    setObjectName(QStringLiteral("PhoneRegisterPage"));
    setWindowTitle(objectName());
}

void PhoneRegisterPage::resizeEvent(QResizeEvent *event)
{
    PhoneScrollPage::resizeEvent(event);
    layOut();
}

void PhoneRegisterPage::layOut()
{
    const DesignScale s = DesignScale::of(this);
    const int inset = s.px(registerBackInset);
    const QSize back = m_back->sizeHint();
    m_back->setGeometry(inset, inset, back.width(), back.height());
    const int formTop = inset + back.height();
    // The form's height follows from its width (its minimum, set as it lays itself out).
    m_form->resize(viewport()->width(), m_form->height());
    // The resize above comes first because it makes the form lay itself out for the new width,
    // which sets the minimum height read here.
    m_form->setGeometry(0, formTop, viewport()->width(), m_form->minimumHeight());
    // The scroll area keeps the content at least this tall, so a lower viewport scrolls.
    widget()->setMinimumHeight(formTop + m_form->minimumHeight());
}

} // namespace talv
