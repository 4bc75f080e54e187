#include "l10n/app_strings.h"

#include <QLocale>

namespace talv {

namespace {

using Table = QHash<QString, QString>;

const QHash<QString, Table> &tables()
{
    static const QHash<QString, Table> all{
        {QStringLiteral("en"),
         {{QStringLiteral("add"), QStringLiteral("Add")},
          {QStringLiteral("profile"), QStringLiteral("Profile")},
          {QStringLiteral("doYouWantToPass"), QStringLiteral("Do you want to pass")},
          {QStringLiteral("create"), QStringLiteral("Create")},
          {QStringLiteral("tip"), QStringLiteral("tip")},
          {QStringLiteral("cacheCorrupt"),
           QStringLiteral("The cache is corrupt. Do you want to clear it?")},
          {QStringLiteral("pleaseUploadValidQrcode"),
           QStringLiteral("Please upload a valid QR code")}}},
        {QStringLiteral("zh_CN"),
         {{QStringLiteral("add"), QStringLiteral("添加")},
          {QStringLiteral("profile"), QStringLiteral("配置")},
          {QStringLiteral("doYouWantToPass"), QStringLiteral("是否要通过")},
          {QStringLiteral("create"), QStringLiteral("创建")},
          {QStringLiteral("tip"), QStringLiteral("提示")},
          {QStringLiteral("cacheCorrupt"), QStringLiteral("缓存已损坏，是否清空？")},
          {QStringLiteral("pleaseUploadValidQrcode"), QStringLiteral("请上传有效的二维码")}}},
    };
    return all;
}

std::optional<QString> &current()
{
    static std::optional<QString> name;
    return name;
}

QString formatted(QString text, const QStringList &arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i)
        text.replace(QLatin1Char('{') + QString::number(i) + QLatin1Char('}'), arguments[i]);
    return text;
}

} // namespace

std::optional<QString> AppStrings::load(const AppLocale &locale)
{
    const AppLocale canonical = locale.canonical();
    const QString name = canonical.name();
    QLocale::setDefault(QLocale(name));
    if (tables().contains(name))
        current() = name;
    else if (tables().contains(canonical.language))
        current() = canonical.language;
    else
        current().reset();
    return current();
}

std::optional<QString> AppStrings::currentName()
{
    return current();
}

QString lookupMessage(const QString &english, const QString &key, const QStringList &arguments)
{
    if (current()) {
        const Table &table = tables()[*current()];
        const auto it = table.find(key);
        if (it != table.end())
            return formatted(*it, arguments);
    }
    return formatted(english, arguments);
}

QString AppStrings::add()
{
    return lookupMessage(QStringLiteral("Add"), QStringLiteral("add"));
}

QString AppStrings::profile()
{
    return lookupMessage(QStringLiteral("Profile"), QStringLiteral("profile"));
}

QString AppStrings::doYouWantToPass()
{
    return lookupMessage(QStringLiteral("Do you want to pass"), QStringLiteral("doYouWantToPass"));
}

QString AppStrings::create()
{
    return lookupMessage(QStringLiteral("Create"), QStringLiteral("create"));
}

QString AppStrings::tip()
{
    return lookupMessage(QStringLiteral("tip"), QStringLiteral("tip"));
}

QString AppStrings::cacheCorrupt()
{
    return lookupMessage(QStringLiteral("The cache is corrupt. Do you want to clear it?"),
                         QStringLiteral("cacheCorrupt"));
}

QString AppStrings::pleaseUploadValidQrcode()
{
    return lookupMessage(QStringLiteral("Please upload a valid QR code"),
                         QStringLiteral("pleaseUploadValidQrcode"));
}

} // namespace talv
