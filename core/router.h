#pragma once

#include "profile.h"
#include "result.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QString>

namespace talvcore {

// Where the connections go: the profile's rules in order, each naming a group, a node, DIRECT or
// REJECT, and the groups' current choices.
class Router final
{
public:
    enum class Mode { rule, global, direct };
    struct Route
    {
        enum class Kind { direct, reject, node } kind = Kind::reject;
        int node = -1; // index into the profile's nodes
        QString why;   // the rule and the chain of names, for log lines
    };

    void setProfile(const Profile &profile);
    [[nodiscard]] const Profile &profile() const { return m_profile; }
    void setMode(Mode mode) { m_mode = mode; }

    // Selects `proxy` in the selector `group` ("GLOBAL" included); fails when either is unknown or
    // the group chooses by itself.
    Result<> select(const QString &group, const QString &proxy);
    // A delay measured for a node (-1: it failed) with the test address `url`. The automatic
    // groups choose by the delays measured with their own test address, else with `testUrl`.
    void setDelay(const QString &name, const QString &url, int delay)
    {
        m_delays.insert(name + QLatin1Char('\n') + url, delay);
    }
    void setTestUrl(const QString &url) { m_testUrl = url; }

    [[nodiscard]] Route route(const QString &host, quint16 port) const;
    // Where a name leads: a node, a group's current choice, DIRECT or REJECT.
    [[nodiscard]] Route resolve(const QString &name) const;
    // The current member of a group.
    [[nodiscard]] QString now(const QString &group) const;

    // The JSON object of every node and group by name, with "GLOBAL".
    [[nodiscard]] QJsonObject proxies() const;

private:
    [[nodiscard]] static bool matches(const ProfileRule &rule, const QString &host,
                                      const QHostAddress &address, quint16 port);
    [[nodiscard]] int delay(const ProfileGroup &group, const QString &member, int unknown) const;
    [[nodiscard]] QStringList globalMembers() const;

    Profile m_profile;
    Mode m_mode = Mode::rule;
    QHash<QString, QString> m_selected;
    QHash<QString, int> m_delays; // by name and test address
    QString m_testUrl;
};

} // namespace talvcore
