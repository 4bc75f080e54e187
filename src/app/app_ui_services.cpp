#include "app/app_ui_services.h"

#include "app/app_root.h"
#include "app/app_window.h"
#include "app/navigator.h"
#include "l10n/app_strings.h"
#include "ui_kit/confirm_dialog.h"

#include <QDesktopServices>
#include <QFileDialog>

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
    // Down to the home screen of a signed-in user, never below it to the login page.
    Navigator &navigator = m_window->root()->navigator();
    while (!(navigator.top() && navigator.top()->property(Navigator::homeProperty).toBool()) &&
           navigator.pop()) {
    }
}

void AppUiServices::pickImage(std::function<void(std::optional<QString>)> picked)
{
    auto *dialog =
        new QFileDialog(m_window, QString(), QString(),
                        QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // A file chosen comes before the dialog's end; the end alone means nothing was picked.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [picked, answered](const QString &file) {
                         *answered = true;
                         picked(file);
                     });
    QObject::connect(dialog, &QDialog::finished, dialog, [picked, answered](int) {
        if (!*answered) {
            *answered = true;
            picked(std::nullopt);
        }
    });
    dialog->open();
}

QString AppUiServices::message(const QString &english, const QString &key) const
{
    return lookupMessage(english, key);
}

} // namespace talv
