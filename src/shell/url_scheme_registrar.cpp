#include "shell/url_scheme_registrar.h"
#include "shell/log_category.h"

#include "platform/url_schemes.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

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

bool UrlSchemeRegistrar::registerScheme(const QString &scheme)
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const FacilityStatus status = m_facility->add(
        scheme.toStdString(),
        (program.isEmpty() ? QCoreApplication::applicationFilePath() : program).toStdString());
    if (!status.ok)
        qCWarning(shellLog).noquote()
            << "[App] the URL scheme" << scheme
            << "cannot be registered:" << QString::fromStdString(status.error);
    return status.ok;
}

void UrlSchemeRegistrar::registerAll()
{
    for (const QString &scheme : schemes())
        registerScheme(scheme);
}

} // namespace talv
