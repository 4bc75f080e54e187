#include "app/app_ui_services.h"

#include "app/app_root.h"
#include "app/app_window.h"
#include "app/navigator.h"
#include "l10n/app_strings.h"
#include "ui_kit/confirm_dialog.h"

#include <QDesktopServices>

namespace talv {

void AppUiServices::showConfirmDialog(const QString &title, const QString &text,
                                      std::function<void(std::optional<bool>)> answer)
{
    if (!talv::showConfirmDialog(title, text, answer))
        answer(std::nullopt);
}

bool AppUiServices::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void AppUiServices::showFirstPage()
{
    if (!m_window || !m_window->root())
        return;
    Navigator &navigator = m_window->root()->navigator();
    while (navigator.pop()) {
    }
}

QString AppUiServices::message(const QString &english, const QString &key) const
{
    return lookupMessage(english, key);
}

} // namespace talv
