#include "platform/url_schemes.h"

#include "platform/desktop_entry.h"

#include <QFile>
#include <QStandardPaths>

namespace talv {

namespace {

// One desktop entry in the user's applications folder that names this program as the handler of
// its schemes (x-scheme-handler/<scheme>); each scheme added joins the ones listed before.
class SchemeHandlerEntry final : public UrlSchemes
{
public:
    static constexpr const char *fileName = "talvero-links.desktop";

    FacilityStatus add(const std::string &scheme, const std::string &appPath) override
    {
        return addAll({scheme}, appPath).front();
    }

    std::vector<FacilityStatus> addAll(const std::vector<std::string> &schemes,
                                       const std::string &appPath) override
    {
        std::vector<FacilityStatus> statuses(schemes.size());
        QStringList added;
        for (std::size_t i = 0; i < schemes.size(); ++i) {
            const QString name = QString::fromStdString(schemes[i]);
            if (validScheme(name))
                added << QStringLiteral("x-scheme-handler/") + name;
            else
                statuses[i] = FacilityStatus::failed("not a URL scheme: " + schemes[i]);
        }
        if (added.isEmpty())
            return statuses;
        const FacilityStatus written = join(added, appPath);
        for (std::size_t i = 0; i < schemes.size(); ++i) {
            if (statuses[i].ok)
                statuses[i] = written;
        }
        return statuses;
    }

private:
    // Writes the entry with `added` joined to the types it lists already, all in one write.
    static FacilityStatus join(const QStringList &added, const std::string &appPath)
    {
        const std::optional<QString> exec =
            DesktopEntry::execArgument(QString::fromStdString(appPath));
        if (!exec)
            return FacilityStatus::failed("the program path cannot be written on one line");

        const QString path = entryFile();
        QStringList types;
        QFile old(path);
        if (old.open(QIODevice::ReadOnly)) {
            const std::optional<QString> listed =
                DesktopEntry::value(QString::fromUtf8(old.readAll()), QStringLiteral("MimeType"));
            if (listed)
                types = listed->split(QLatin1Char(';'), Qt::SkipEmptyParts);
        }
        for (const QString &type : added) {
            if (!types.contains(type))
                types << type;
        }
        const QString text = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=TalveroApp\n"
                                            "Exec=%1 %u\n"
                                            "NoDisplay=true\n"
                                            "MimeType=%2;\n")
                                 .arg(*exec, types.join(QLatin1Char(';')));
        // Registered at every start: the entry is not flushed to the disk on its own.
        const Result<> written = DesktopEntry::write(path, text, AtomicFile::Flush::no);
        if (!written)
            return FacilityStatus::failed(written.error().message.toStdString());
        return {};
    }

    static QString entryFile()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/applications/") + QString::fromLatin1(fileName);
    }

    // RFC 3986: a letter, then letters, digits, '+', '-' or '.'.
    static bool validScheme(const QString &scheme)
    {
        if (scheme.isEmpty() || !scheme[0].isLetter() || scheme[0].unicode() > 0x7f)
            return false;
        for (const QChar c : scheme) {
            const bool plain =
                c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char('+') ||
                                       c == QLatin1Char('-') || c == QLatin1Char('.'));
            if (!plain)
                return false;
        }
        return true;
    }
};

} // namespace

std::unique_ptr<UrlSchemes> UrlSchemes::create()
{
    return std::make_unique<SchemeHandlerEntry>();
}

} // namespace talv
