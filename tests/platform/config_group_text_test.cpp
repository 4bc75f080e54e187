// Editing one group of a desktop configuration file while every other line stays as written.

#include "platform/config_group_text.h"

#include <gtest/gtest.h>

using namespace talv;

namespace {

const QString group = QStringLiteral("Proxy Settings");

} // namespace

TEST(ConfigGroupTextTest, ChangesOnlyTheKeysItSets)
{
    const QString before = QStringLiteral("Version=5\n"
                                          "# httpProxy=not a key\n"
                                          "[General]\n"
                                          "httpProxy=other group\n"
                                          "\n"
                                          "[Proxy Settings]\n"
                                          "AuthMode=0\n"
                                          "httpProxy = http://corp.example 3128\n"
                                          "httpProxy[$e]=$HOME\n"
                                          "httpProxyX=similar name\n"
                                          "\n"
                                          "[Proxy Settings][Nested]\n"
                                          "ProxyType=4\n");
    ConfigGroupText config(before, group);
    ASSERT_TRUE(config.hasGroup());
    EXPECT_EQ(config.line(QStringLiteral("httpProxy")),
              QStringLiteral("httpProxy = http://corp.example 3128"));
    EXPECT_EQ(config.value(QStringLiteral("httpProxy")),
              QStringLiteral("http://corp.example 3128"));
    EXPECT_EQ(config.value(QStringLiteral("ProxyType")), std::nullopt) << "a nested group's key";

    config.setValue(QStringLiteral("httpProxy"), QStringLiteral("http://127.0.0.1 7790"));
    config.setValue(QStringLiteral("ProxyType"), QStringLiteral("1"));
    EXPECT_EQ(config.text(), QStringLiteral("Version=5\n"
                                            "# httpProxy=not a key\n"
                                            "[General]\n"
                                            "httpProxy=other group\n"
                                            "\n"
                                            "[Proxy Settings]\n"
                                            "AuthMode=0\n"
                                            "httpProxy=http://127.0.0.1 7790\n"
                                            "httpProxy[$e]=$HOME\n"
                                            "httpProxyX=similar name\n"
                                            "ProxyType=1\n"
                                            "\n"
                                            "[Proxy Settings][Nested]\n"
                                            "ProxyType=4\n"));

    // The lines as they were give the text back exactly.
    config.setLine(QStringLiteral("httpProxy"),
                   QStringLiteral("httpProxy = http://corp.example 3128"));
    config.setLine(QStringLiteral("ProxyType"), std::nullopt);
    config.removeGroupIfEmpty();
    EXPECT_EQ(config.text(), before);
}

// The desktop reads the last line of a key when a group appears twice.
TEST(ConfigGroupTextTest, ARepeatedGroupKeepsOneLineOfTheKey)
{
    ConfigGroupText config(QStringLiteral("[Proxy Settings]\n"
                                          "ProxyType=0\n"
                                          "NoProxyFor=a\n"
                                          "[Other]\n"
                                          "x=1\n"
                                          "[Proxy Settings]\n"
                                          "ProxyType=2\n"),
                           group);
    EXPECT_EQ(config.value(QStringLiteral("ProxyType")), QStringLiteral("2"));
    config.setValue(QStringLiteral("ProxyType"), QStringLiteral("1"));
    config.setValue(QStringLiteral("socksProxy"), QStringLiteral("socks://127.0.0.1 7790"));
    EXPECT_EQ(config.text(), QStringLiteral("[Proxy Settings]\n"
                                            "NoProxyFor=a\n"
                                            "[Other]\n"
                                            "x=1\n"
                                            "[Proxy Settings]\n"
                                            "ProxyType=1\n"
                                            "socksProxy=socks://127.0.0.1 7790\n"));
}

// A group that was not there goes again; the rest of the text comes back as it was, with or
// without its last line break.
TEST(ConfigGroupTextTest, AnAddedGroupGoesAgainWithoutATrace)
{
    const struct
    {
        QString before;
        QString withGroup;
    } cases[] = {
        {QString(), QStringLiteral("[Proxy Settings]\nProxyType=1\n")},
        {QStringLiteral("a=1\n"), QStringLiteral("a=1\n[Proxy Settings]\nProxyType=1\n")},
        {QStringLiteral("[A]\nx=1"), QStringLiteral("[A]\nx=1\n[Proxy Settings]\nProxyType=1")},
        {QStringLiteral("[A]\n\n"), QStringLiteral("[A]\n\n[Proxy Settings]\nProxyType=1\n")},
    };
    for (const auto &c : cases) {
        ConfigGroupText config(c.before, group);
        EXPECT_FALSE(config.hasGroup());
        config.setValue(QStringLiteral("ProxyType"), QStringLiteral("1"));
        EXPECT_EQ(config.text(), c.withGroup) << c.before.toStdString();
        ConfigGroupText back(config.text(), group);
        back.setLine(QStringLiteral("ProxyType"), std::nullopt);
        back.removeGroupIfEmpty();
        EXPECT_EQ(back.text(), c.before) << c.before.toStdString();
    }
    // A group holding an entry of someone else's stays.
    ConfigGroupText kept(QStringLiteral("[Proxy Settings]\nAuthMode=0\n"), group);
    kept.removeGroupIfEmpty();
    EXPECT_EQ(kept.text(), QStringLiteral("[Proxy Settings]\nAuthMode=0\n"));
}

// Whatever a value holds, it stays on its own line and reads back as it was.
TEST(ConfigGroupTextTest, AValueNeverLeavesItsLine)
{
    const struct
    {
        QString value;
        QString written;
    } cases[] = {
        {QStringLiteral("a,b"), QStringLiteral("a,b")},
        {QStringLiteral("x\n[Other]\nProxyType=0"), QStringLiteral("x\\n[Other]\\nProxyType=0")},
        {QStringLiteral("back\\slash"), QStringLiteral("back\\\\slash")},
        {QStringLiteral(" padded "), QStringLiteral("\\spadded\\s")},
        {QStringLiteral("in side"), QStringLiteral("in side")},
        {QStringLiteral("tab\tcr\rbell\a"), QStringLiteral("tab\\tcr\\rbell\\x07")},
        {QStringLiteral("\u00fc.de"), QStringLiteral("\u00fc.de")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ConfigGroupText::escaped(c.value), c.written) << c.value.toStdString();
        ConfigGroupText config(QStringLiteral("[Proxy Settings]\nProxyType=4\n"), group);
        config.setValue(QStringLiteral("NoProxyFor"), c.value);
        const ConfigGroupText reread(config.text(), group);
        EXPECT_EQ(reread.value(QStringLiteral("NoProxyFor")), c.value) << c.value.toStdString();
        EXPECT_EQ(reread.value(QStringLiteral("ProxyType")), QStringLiteral("4"));
        EXPECT_EQ(config.text().count(QLatin1Char('\n')), 3);
    }
}

TEST(ConfigGroupTextTest, OnlyOneLineThatSetsTheKeyIsALineOfIt)
{
    const struct
    {
        QString line;
        bool isLine;
    } cases[] = {
        {QStringLiteral("ProxyType=1"), true},
        {QStringLiteral("  ProxyType = 1"), true},
        {QStringLiteral("ProxyType="), true},
        {QStringLiteral("ProxyType=1\n[Other]"), false},
        {QStringLiteral("ProxyType=1\rx=2"), false},
        {QStringLiteral("ProxyTypes=1"), false},
        {QStringLiteral("# ProxyType=1"), false},
        {QStringLiteral("[ProxyType=1]"), false},
        {QStringLiteral("ProxyType"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConfigGroupText::isLineOf(c.line, QStringLiteral("ProxyType")), c.isLine)
            << c.line.toStdString();
}
