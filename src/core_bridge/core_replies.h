#pragma once

#include "records/delay.h"
#include "records/external_provider.h"
#include "records/group.h"
#include "records/traffic.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace talv {

// Readers of the core's replies that carry records. Each throws RecordError (a record that does
// not read) or std::runtime_error (a reply of another shape) and never returns a partial list.
class CoreReplies final
{
public:
    CoreReplies() = delete;

    // The groups of a getProxies reply: "GLOBAL" first, then the groups among its members in
    // their order, each with its members' entries in place of their names. An empty text, null
    // or an empty object give no groups.
    [[nodiscard]] static QList<Group> readProxies(const QString &text);
    // The same from the reply's parsed object.
    [[nodiscard]] static QList<Group> readProxyTable(const QJsonObject &entries);
    // A getExternalProviders reply: a JSON list of provider objects.
    [[nodiscard]] static QList<ExternalProvider> readExternalProviders(const QString &text);
    // An empty text gives the zero sample; anything else must be a JSON object.
    [[nodiscard]] static Traffic readTraffic(const QString &text);
    [[nodiscard]] static Delay readDelay(const QString &text);
};

} // namespace talv
