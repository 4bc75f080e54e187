#include "platform/auto_launch.h"

#include "platform/desktop_entry.h"

#include <QFile>
#include <QStandardPaths>

namespace talv {

namespace {

// An autostart entry of the freedesktop menus: <config>/autostart/<name>.desktop.
class AutostartEntry final : public AutoLaunch
{
public:
    AutostartEntry(const std::string &appName, const std::string &appPath)
        : m_name(QString::fromStdString(appName)), m_path(QString::fromStdString(appPath))
    {
    }

    FacilityResult<bool> isEnabled() override
    {
        const FacilityResult<QString> exec = wantedExec();
        if (!exec.ok())
            return FacilityResult<bool>::failed(exec.error);
        QFile file(entryFile());
        if (!file.exists())
            return false;
        if (!file.open(QIODevice::ReadOnly))
            return FacilityResult<bool>::failed(file.errorString().toStdString());
        const QString text = QString::fromUtf8(file.readAll());
        // An entry for another program, or one switched off by the desktop, is not ours.
        return DesktopEntry::value(text, QStringLiteral("Exec")) == *exec.value &&
               DesktopEntry::value(text, QStringLiteral("Hidden")) != QLatin1String("true") &&
               DesktopEntry::value(text, QStringLiteral("X-GNOME-Autostart-enabled")) !=
                   QLatin1String("false");
    }

    FacilityStatus enable() override
    {
        const FacilityResult<QString> exec = wantedExec();
        if (!exec.ok())
            return FacilityStatus::failed(exec.error);
        const QString text = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=%1\n"
                                            "Exec=%2\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(m_name, *exec.value);
        QString why;
        if (!DesktopEntry::write(entryFile(), text, &why))
            return FacilityStatus::failed(why.toStdString());
        return {};
    }

    FacilityStatus disable() override
    {
        QFile file(entryFile());
        if (file.exists() && !file.remove())
            return FacilityStatus::failed(file.errorString().toStdString());
        return {};
    }

private:
    [[nodiscard]] QString entryFile() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/autostart/") + m_name + QStringLiteral(".desktop");
    }

    [[nodiscard]] FacilityResult<QString> wantedExec() const
    {
        std::optional<QString> exec = DesktopEntry::execArgument(m_path);
        if (!exec)
            return FacilityResult<QString>::failed(
                "the program path cannot be written on one line");
        return std::move(*exec);
    }

    QString m_name;
    QString m_path;
};

} // namespace

std::unique_ptr<AutoLaunch> AutoLaunch::create(const std::string &appName,
                                               const std::string &appPath)
{
    return std::make_unique<AutostartEntry>(appName, appPath);
}

} // namespace talv
