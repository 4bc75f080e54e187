#include "shell/url_scheme_registrar.h"
#include "shell/log_category.h"

#include "base/app_path.h"
#include "platform/url_schemes.h"

#include <QDebug>

namespace talv {

const QStringList &UrlSchemeRegistrar::schemes()
{
    static const QStringList list{QStringLiteral("clash"), QStringLiteral("clashmeta"),
                                  QStringLiteral("vantor")};
    return list;
}

UrlSchemeRegistrar::UrlSchemeRegistrar() : UrlSchemeRegistrar(UrlSchemes::create()) {}

UrlSchemeRegistrar::UrlSchemeRegistrar(std::unique_ptr<UrlSchemes> facility)
    : m_facility(std::move(facility))
{
}

UrlSchemeRegistrar::~UrlSchemeRegistrar() = default;

namespace {

bool reported(const QString &scheme, const FacilityStatus &status)
{
    if (!status.ok)
        qCWarning(shellLog).noquote()
            << "[App] the URL scheme" << scheme
            << "cannot be registered:" << QString::fromStdString(status.error);
    return status.ok;
}

} // namespace

bool UrlSchemeRegistrar::registerScheme(const QString &scheme)
{
    return reported(scheme,
                    m_facility->add(scheme.toStdString(), AppPath::runningProgram().toStdString()));
}

void UrlSchemeRegistrar::registerAll()
{
    std::vector<std::string> names;
    for (const QString &scheme : schemes())
        names.push_back(scheme.toStdString());
    // All at once: where the schemes share one entry, it is written once.
    const std::vector<FacilityStatus> statuses =
        m_facility->addAll(names, AppPath::runningProgram().toStdString());
    for (qsizetype i = 0; i < schemes().size(); ++i)
        reported(schemes().at(i), statuses.at(std::size_t(i)));
}

} // namespace talv
