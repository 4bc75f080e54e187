#include "service_api/update_controller.h"

namespace talv {

UpdateController::UpdateController(QObject *parent) : QObject(parent) {}

void UpdateController::setProgress(double progress)
{
    m_progress = progress;
    emit changed();
}

void UpdateController::setUpdating(bool updating)
{
    m_updating = updating;
    emit changed();
}

void UpdateController::requestDialog(UpdateChecker *checker, UpdateDialogForm form, bool force,
                                     const QString &url, const QString &version)
{
    emit dialogRequested(checker, form, force, url, version);
}

} // namespace talv
