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

    std::optional<bool> isEnabled(std::string *error) override
    {
        const std::optional<QString> exec = wantedExec(error);
        if (!exec)
            return std::nullopt;
        QFile file(entryFile());
        if (!file.exists())
            return false;
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = file.errorString().toStdString();
            return std::nullopt;
        }
        const QString text = QString::fromUtf8(file.readAll());
        // An entry for another program, or one switched off by the desktop, is not ours.
        return DesktopEntry::value(text, QStringLiteral("Exec")) == *exec &&
               DesktopEntry::value(text, QStringLiteral("Hidden")) != QLatin1String("true");
    }

    FacilityStatus enable() override
    {
        std::string error;
        const std::optional<QString> exec = wantedExec(&error);
        if (!exec)
            return FacilityStatus::failed(error);
        const QString text = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=%1\n"
                                            "Exec=%2\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(m_name, *exec);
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

    std::optional<QString> wantedExec(std::string *error) const
    {
        std::optional<QString> exec = DesktopEntry::execArgument(m_path);
        if (!exec && error)
            *error = "the program path cannot be written on one line";
        return exec;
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
