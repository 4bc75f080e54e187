#pragma once

#include "result.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>

namespace talvcore {

// Reads the top-level mapping of a YAML text into JSON, keeping only the keys asked for. What a
// profile can cost is bounded before it is spent: the size of the text, the depth of nesting and
// the size of the whole tree once every alias is expanded. Scalars are typed as plain YAML types
// them (integers, booleans, null); quoted or tagged scalars stay text.
//
// A long list of texts (a profile's rules) costs far less read as a list of strings than as JSON:
// keys named as text lists have their list read so, each item the text of its value (`text`),
// an item that is no scalar an empty text.
class YamlReader final
{
public:
    struct Mapping
    {
        QJsonObject values;                // the keys asked for
        QHash<QString, QStringList> texts; // of those asked for as text lists, the lists
    };

    struct Limits
    {
        qsizetype textBytes = 32 * 1024 * 1024;
        qint64 expandedValues = 4'000'000; // values of the tree, aliases expanded
        qint64 expandedTextBytes = 64 * 1024 * 1024;
        int depth = 64;
    };

    static Result<Mapping> readMapping(const QByteArray &yaml, const QSet<QString> &keys,
                                       const Limits &limits, const QSet<QString> &textLists = {});

    // A scalar's value as text: numbers and flags as JSON writes them, null empty; empty for a
    // list or a mapping.
    static QString text(const QJsonValue &value);
};

} // namespace talvcore
