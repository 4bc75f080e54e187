#pragma once

#include "control/ui_services.h"

#include <QPointer>

namespace talv {

class AppWindow;

// The shared kit's dialogs and toasts as the application's operations use them: the confirm
// dialog and toasts of the window's overlay layer; the website as a log line.
class AppUiServices final : public UiServices
{
public:
    explicit AppUiServices(AppWindow *window) : m_window(window) {}

    void showConfirmDialog(const QString &title, const QString &text,
                           std::function<void(std::optional<bool>)> answer) override;
    void showToast(const QString &text) override;
    bool openUrl(const QUrl &url) override;
    void showFirstPage() override;
    // The window's file dialog for one picture file.
    void pickImage(std::function<void(std::optional<QString>)> picked) override;
    [[nodiscard]] QString message(const QString &english, const QString &key) const override;

private:
    QPointer<AppWindow> m_window;
};

} // namespace talv
