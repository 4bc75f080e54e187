#pragma once

#include "result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

namespace talvcore {

// Reads the top-level mapping of a YAML text into JSON, keeping only the keys asked for. What a
// profile can cost is bounded before it is spent: the size of the text, the depth of nesting and
// the size of the whole tree once every alias is expanded. Scalars are typed as plain YAML types
// them (integers, booleans, null); quoted or tagged scalars stay text.
class YamlReader final
{
public:
    struct Limits
    {
        qsizetype textBytes = 32 * 1024 * 1024;
        qint64 expandedValues = 4'000'000; // values of the tree, aliases expanded
        qint64 expandedTextBytes = 64 * 1024 * 1024;
        int depth = 64;
    };

    static Result<QJsonObject> readMapping(const QByteArray &yaml, const QSet<QString> &keys,
                                           const Limits &limits);
};

} // namespace talvcore
