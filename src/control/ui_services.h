#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace talv {

// What the application's operations ask of the screens' shared kit: the confirm dialog and
// opening the service website. Installed by the application at start; with none installed the
// calls do nothing (the dialog answers none at once).
class UiServices
{
public:
    virtual ~UiServices() = default;

    // A modal cancel/confirm dialog over the current screen; `answer` gets true for confirm,
    // false for cancel, none when the dialog was dismissed beside it. `text` is rich text: outside
    // input in it must be escaped (QString::toHtmlEscaped).
    virtual void showConfirmDialog(const QString &title, const QString &text,
                                   std::function<void(std::optional<bool>)> answer) = 0;
    // Asks the user's browser to open `url`; false when it could not be asked.
    virtual bool openUrl(const QUrl &url) = 0;
    // Removes every screen above the navigator's first one, or above the home screen of a
    // signed-in user (the login page below it stays hidden).
    virtual void showFirstPage() {}
    // Lets the user pick a picture file; `picked` gets its path, or none when nothing was picked
    // (also when there is nothing to pick with).
    virtual void pickImage(std::function<void(std::optional<QString>)> picked)
    {
        picked(std::nullopt);
    }
    // The message `key` of the current locale's table; `english` when the table has none.
    [[nodiscard]] virtual QString message(const QString &english, const QString &key) const = 0;

    [[nodiscard]] static UiServices *current();
    static void install(std::shared_ptr<UiServices> services);
};

} // namespace talv
