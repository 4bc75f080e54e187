// The region table: its rows and the lookups by a node's first word.
#include "nodes/region_table.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace talv;

TEST(RegionTable, HoldsTheRowsOfEachGroupWithMatchingCodes)
{
    const auto &rows = RegionTable::rows();
    EXPECT_EQ(rows.size(), 188);
    QMap<QString, int> perGroup;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        ++perGroup[it->group];
        EXPECT_EQ(it->flag, it->en) << it.key().toStdString();
        EXPECT_EQ(it->flag.size(), it.key() == QStringLiteral("台湾") ? 3 : 2)
            << it.key().toStdString();
    }
    const QMap<QString, int> expected{{"东亚", 7},    {"北美", 26}, {"欧洲", 44}, {"南美", 14},
                                      {"东南亚", 10}, {"南亚", 6},  {"西亚", 17}, {"非洲", 49},
                                      {"大洋洲", 14}, {"其他", 1}};
    EXPECT_EQ(perGroup, expected);
}

TEST(RegionTable, LooksUpTheWholeFirstWordOnly)
{
    struct Case
    {
        std::optional<QString> name;
        QString key;
        QString group;
        QString flag;
    };
    const QList<Case> cases{
        {"日本 东京 01", "日本", "东亚", "JP"},
        {"台湾 02", "台湾", "东亚", "CHN"},
        {"美国 02", "美国", "北美", "US"},
        {"德国 01", "德国", "欧洲", "DE"},
        {"印度 01", "印度", "南美", "IN"},
        {"澳大利亚 01", "澳大利亚", "其他", "AU"},
        {"刚果（金） 01", "刚果（金）", "非洲", "CD"},
        {"香港", "香港", "东亚", "HK"},            // the name alone is its key
        {"英国伦敦 01", "英国伦敦", "其他", "HK"}, // no blank after the country
        {"香港01", "香港01", "其他", "HK"},
        {" 香港 01", "", "其他", "HK"}, // a leading blank gives an empty key
        {"Japan 01", "Japan", "其他", "HK"},
        {"", "", "其他", "HK"},
        {std::nullopt, "", "其他", "HK"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(RegionTable::flagOf(c.name), c.flag);
        if (!c.name)
            continue;
        EXPECT_EQ(RegionTable::keyOf(*c.name), c.key);
        EXPECT_EQ(RegionTable::groupOf(*c.name), c.group);
    }
}
