#pragma once

#include "profile.h"

#include <QJsonObject>
#include <QList>

#include <optional>

namespace talvcore {

// The account that the engine's inbounds ask for: made anew for each start of the engine, known
// only to the core.
struct EngineAccount
{
    QByteArray user;
    QByteArray password;

    static EngineAccount random();
};

// The engine's configuration: one outbound per node, each reached through a SOCKS inbound of its
// own on 127.0.0.1 (routing by inbound tag) that only the holder of the account may use.
class EngineConfig final
{
public:
    struct Outbound
    {
        std::optional<QJsonObject> settings; // the engine's outbound, without its tag
        QString problem;                     // why there is none
        bool malformed = false;              // the node lacks what every node of its kind has
    };

    // Node kinds: "ss", "vmess", "trojan", "socks5", "http".
    static Outbound outbound(const ProfileNode &node);

    // The whole configuration of the nodes' outbounds; `ports[i]` is the inbound port of
    // `nodes[i]`.
    static QJsonObject build(const QList<ProfileNode> &nodes, const QList<quint16> &ports,
                             const EngineAccount &account);
};

} // namespace talvcore
