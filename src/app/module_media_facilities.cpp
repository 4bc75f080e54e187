#include "app/module_media_facilities.h"
#include "app/log_category.h"

#include "app/module_code_scanners.h"

#include <QDebug>
#include <QHash>
#include <QLibrary>

namespace talv {

ModuleMediaFacilities::ModuleMediaFacilities(QString file) : m_file(std::move(file)) {}

MediaFacilities *ModuleMediaFacilities::module(const QString &file)
{
    // Loaded modules stay for the whole run: their objects live as long as the application's.
    struct Loaded
    {
        std::shared_ptr<QLibrary> library;
        MediaFacilities *facilities = nullptr;
    };
    static QHash<QString, Loaded> loaded;
    const auto found = loaded.constFind(file);
    if (found != loaded.constEnd())
        return found->facilities;
    Loaded module{std::make_shared<QLibrary>(file)};
    using Entry = MediaFacilities *(*)();
    if (auto entry = reinterpret_cast<Entry>(module.library->resolve("talv_media_facilities")))
        module.facilities = entry();
    else
        qCWarning(appLog).noquote()
            << "[Media] the media module is not there:" << module.library->errorString();
    loaded.insert(file, module);
    return module.facilities;
}

std::shared_ptr<CodeScanners> ModuleMediaFacilities::makeCodeScanners(const QStringList &pictures)
{
    return std::make_shared<ModuleCodeScanners>(
        [file = m_file, pictures]() -> std::shared_ptr<CodeScanners> {
            MediaFacilities *facilities = module(file);
            return facilities ? facilities->makeCodeScanners(pictures) : nullptr;
        });
}

QObject *ModuleMediaFacilities::prepareButtonSound(QObject *parent)
{
    MediaFacilities *facilities = module(m_file);
    return facilities ? facilities->prepareButtonSound(parent) : nullptr;
}

} // namespace talv
