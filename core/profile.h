#pragma once

#include "result.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace talvcore {

// One node of the profile: its name, its kind as the profile writes it ("ss", "vmess", ...) and
// all its keys as JSON (scalars typed as YAML reads them).
struct ProfileNode
{
    QString name;
    QString kind;
    QJsonObject fields;
    QJsonObject outbound; // the engine's outbound for it, without its tag
};

struct ProfileGroup
{
    QString name;
    QString type; // "Selector", "URLTest", "Fallback", "LoadBalance"
    QStringList members;
    QString testUrl;
    bool hidden = false;
    QString icon;
};

struct ProfileRule
{
    QString type; // upper case: "DOMAIN-SUFFIX", "MATCH", ...
    QString value;
    QString target;
    QString text; // the rule as written, for log lines
};

// What the core takes of a profile (the YAML of a subscription). Reading drops what the core cannot
// run (node kinds, group types, rule types) and says so in `skipped`, one line each; a profile it
// cannot run at all is an error.
struct Profile
{
    QList<ProfileNode> nodes;
    QList<ProfileGroup> groups;
    QList<ProfileRule> rules;
    int mixedPort = 0;
    QStringList skipped;

    // Fails when the text is no YAML mapping or too large, a node or group is malformed, a name
    // repeats, a group lists an unknown member or a rule names an unknown target. Only the keys
    // the core uses are read.
    static Result<Profile> parse(const QByteArray &yaml);

    [[nodiscard]] const ProfileNode *node(const QString &name) const;
    [[nodiscard]] const ProfileGroup *group(const QString &name) const;
};

} // namespace talvcore
