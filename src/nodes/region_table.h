#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace talv {

// Node names begin with the Chinese name of the country or region the node stands in, then a
// blank and further words. The table maps that first word to the flag code of the flag renderer
// and to the region group that sorts nodes into the region tabs.
class RegionTable final
{
public:
    struct Row
    {
        QString flag;  // handed to the flag renderer
        QString group; // region group name
        QString en;    // country code (equal to flag)
    };

    // The 188 rows by country or region name; made at first use, never changed.
    static const QHash<QString, Row> &rows();

    // The text before the first blank " ", or the whole name when it has none.
    [[nodiscard]] static QString keyOf(const QString &name);
    // The region group of the name's first word; "其他" when the table does not know it.
    [[nodiscard]] static QString groupOf(const QString &name);
    // The flag code of the name's first word; "HK" for an absent or empty name and for a first
    // word the table does not know.
    [[nodiscard]] static QString flagOf(const std::optional<QString> &name);

    static QString otherGroup() { return QStringLiteral("其他"); }
    static QString defaultFlag() { return QStringLiteral("HK"); }
};

} // namespace talv
