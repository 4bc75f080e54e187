// The update dialogs of the three forms over a page: the offer, the forced offer, the television's
// focused "立即升级", and the download with a known and an unknown length.

#include "gallery/gallery.h"

#include "base/timings.h"
#include "control/controller_registry.h"
#include "service_api/update_controller.h"
#include "ui_kit/overlay_layer.h"
#include "ui_kit/update_dialog.h"

using namespace talv;
using namespace talv::gallery;

namespace {

// The windows the dialogs are looked at in.
Form desktopForm()
{
    Form form = Form::desktop();
    form.designSize = {1000, 680};
    return form;
}

Form phoneForm()
{
    Form form = Form::phone();
    form.designSize = {750, 1082};
    return form;
}

using Show = bool (*)(UpdateChecker *, bool, const QString &, const QString &);

void dialogShot(const QString &name, const Form &form, Show show, bool force, bool updating,
                double progress, int waitMs = 60)
{
    add({.name = name,
         .form = form,
         .wholeWindow = true,
         .make = [] { return new QWidget; },
         .settle =
             [=](QWidget *, QWidget *window) {
                 UpdateController &controller =
                     ControllerRegistry::instance().put<UpdateController>();
                 controller.setUpdating(updating);
                 controller.setProgress(progress);
                 new OverlayLayer(window);
                 show(nullptr, force,
                      QStringLiteral("https://dl.talvero.example/TALVERO_v1-4-2.exe"),
                      QStringLiteral("1.4.2"));
                 wait(waitMs);
             }});
}

} // namespace

TALV_GALLERY_SHOTS(update)
{
    dialogShot(QStringLiteral("update_dialog_desktop"), desktopForm(), showDesktopUpdateDialog,
               false, false, 0.0);
    dialogShot(QStringLiteral("update_dialog_desktop_forced"), desktopForm(),
               showDesktopUpdateDialog, true, false, 0.0);
    dialogShot(QStringLiteral("update_dialog_desktop_downloading"), desktopForm(),
               showDesktopUpdateDialog, false, true, 0.4);
    // "立即升级" has taken the focus by itself.
    dialogShot(QStringLiteral("update_dialog_tv"), Form::tv(), showTvUpdateDialog, false, false,
               0.0, int(timings().autofocusDelay.count()) + 150);
    // No length: the bar moves without a value.
    dialogShot(QStringLiteral("update_dialog_tv_downloading_no_length"), Form::tv(),
               showTvUpdateDialog, true, true, -1.0, 300);
    dialogShot(QStringLiteral("update_dialog_phone"), phoneForm(), showUpdateDialog, false, false,
               0.0);
    dialogShot(QStringLiteral("update_dialog_phone_forced_downloading"), phoneForm(),
               showUpdateDialog, true, true, 0.75);
}
