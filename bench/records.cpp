// Reading cost of the core's big answers into records, beside a bare JSON parse of the same
// bytes: a getProxies answer of 10,000 nodes in 200 groups, and the core configuration with
// 5,000 rules written and read back. Also a latency pass over 5,000 nodes recorded one result at
// a time, beside the same inserts into a bare map.
#include "core_bridge/core_replies.h"
#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/group.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace talv;

namespace {

constexpr int kGroups = 200;
constexpr int kNodesPerGroup = 50;
constexpr int kRules = 5000;
constexpr int kRounds = 15;
constexpr int kLatencyNodes = 5000;

QByteArray proxiesAnswer()
{
    QJsonObject answer;
    QJsonArray globalAll;
    for (int g = 0; g < kGroups; ++g) {
        const QString groupName = QStringLiteral("group-%1").arg(g);
        QJsonArray members;
        for (int n = 0; n < kNodesPerGroup; ++n) {
            const QString nodeName = QStringLiteral("node %1-%2 香港").arg(g).arg(n);
            members.append(nodeName);
            QJsonObject node{
                {QStringLiteral("name"), nodeName},
                {QStringLiteral("type"), QStringLiteral("Shadowsocks")},
                {QStringLiteral("alive"), true},
                {QStringLiteral("udp"), true},
                {QStringLiteral("xudp"), false},
                {QStringLiteral("tfo"), false},
                {QStringLiteral("id"), QStringLiteral("id-%1-%2").arg(g).arg(n)},
                {QStringLiteral("history"),
                 QJsonArray{
                     QJsonObject{{QStringLiteral("time"), QStringLiteral("2024-05-01T08:30:00Z")},
                                 {QStringLiteral("delay"), 120 + n}}}},
            };
            answer.insert(nodeName, node);
        }
        answer.insert(groupName,
                      QJsonObject{
                          {QStringLiteral("name"), groupName},
                          {QStringLiteral("type"),
                           g % 2 ? QStringLiteral("URLTest") : QStringLiteral("Selector")},
                          {QStringLiteral("now"), members.first()},
                          {QStringLiteral("hidden"), false},
                          {QStringLiteral("icon"), QString()},
                          {QStringLiteral("testUrl"), QStringLiteral("https://t.example/204")},
                          {QStringLiteral("all"), members},
                      });
        globalAll.append(groupName);
    }
    answer.insert(QStringLiteral("GLOBAL"),
                  QJsonObject{{QStringLiteral("name"), QStringLiteral("GLOBAL")},
                              {QStringLiteral("type"), QStringLiteral("Selector")},
                              {QStringLiteral("now"), globalAll.first()},
                              {QStringLiteral("all"), globalAll}});
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// The client's reading of a getProxies answer, from the parse of its bytes on.
QList<Group> readGroups(const QByteArray &bytes)
{
    return CoreReplies::readProxyTable(QJsonDocument::fromJson(bytes).object());
}

QByteArray configWithRules()
{
    ClashConfig config;
    QList<QString> rules;
    rules.reserve(kRules);
    for (int i = 0; i < kRules; ++i)
        rules.append(QStringLiteral("DOMAIN-SUFFIX,site%1.example.com,节点选择").arg(i));
    config.setRules(std::move(rules));
    return config.toJson().toJsonText();
}

// Best of kRounds, in microseconds.
double best(const std::function<void()> &work)
{
    std::vector<qint64> times;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed());
    }
    return double(*std::min_element(times.begin(), times.end())) / 1000.0;
}

// `total` includes the parse where the path parses; `parsed` says whether it does.
void report(const char *what, double bare, double total, bool parsed)
{
    const double building = parsed ? total - bare : total;
    std::printf(
        "%-36s bare parse %8.0f us | total %8.0f us (%.2fx) | records alone %8.0f us (%.2fx)\n",
        what, bare, total, total / bare, building, building / bare);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));

    const QByteArray proxies = proxiesAnswer();
    std::size_t sink = 0;
    const double bareProxies =
        best([&] { sink += QJsonDocument::fromJson(proxies).object().size(); });
    const double groups = best([&] {
        const QList<Group> read = readGroups(proxies);
        sink += read.size() + read.last().all.size();
    });
    const QList<Group> check = readGroups(proxies);
    std::printf("getProxies answer: %lld bytes, %lld groups, %lld members in the last\n",
                qlonglong(proxies.size()), qlonglong(check.size()),
                qlonglong(check.last().all.size()));
    report("getProxies -> Group records", bareProxies, groups, true);

    const QByteArray configText = configWithRules();
    ClashConfig config;
    config.setRules(QList<QString>(kRules, QStringLiteral("DOMAIN-SUFFIX,x.example.com,DIRECT")));
    const double bareConfig =
        best([&] { sink += QJsonDocument::fromJson(configText).object().size(); });
    const double readConfig = best([&] {
        const auto read = ClashConfig::fromJson(QJsonDocument::fromJson(configText).object());
        sink += read->rules()->size();
    });
    const double writeConfig =
        best([&] { sink += std::size_t(config.toJson().toJsonText().size()); });
    std::printf("ClashConfig: %lld bytes, %d rules\n", qlonglong(configText.size()), kRules);
    report("ClashConfig read (parse + record)", bareConfig, readConfig, true);
    report("ClashConfig write (record -> text)", bareConfig, writeConfig, false);

    // One latency pass: every node's result recorded as it arrives, while a screen holds the
    // map taken at the start of the pass.
    QList<QString> nodeNames;
    nodeNames.reserve(kLatencyNodes);
    for (int i = 0; i < kLatencyNodes; ++i)
        nodeNames.append(QStringLiteral("node %1 香港").arg(i));
    const QString testUrl = QStringLiteral("https://t.example/204");
    const double bareInsert = best([&] {
        QHash<QString, std::optional<qint64>> bare;
        for (int i = 0; i < kLatencyNodes; ++i)
            bare.insert(nodeNames[i], 100 + i);
        sink += std::size_t(bare.size());
    });
    const double pass = best([&] {
        AppState state(Mode::rule, {}, 1000);
        state.setDelay(Delay{nodeNames[0], testUrl, 1});
        const DelayMap heldByScreen = state.delayMap();
        for (int i = 0; i < kLatencyNodes; ++i)
            state.setDelay(Delay{nodeNames[i], testUrl, 100 + i});
        sink += std::size_t(state.delayMap().find(testUrl)->get()->size() +
                            heldByScreen.find(testUrl)->get()->size());
    });
    std::printf("latency pass of %d nodes: bare map insert %8.0f us | setDelay %8.0f us (%.2fx)\n",
                kLatencyNodes, bareInsert, pass, pass / bareInsert);
    return sink == 0 ? 1 : 0;
}
