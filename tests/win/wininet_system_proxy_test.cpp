#include "platform/wininet_system_proxy_win.h"

#include <windows.h>

#include <wininet.h>

#include <gtest/gtest.h>

#include <cstdlib>

using talv::WinInetProxySettings;
using talv::WinInetSystemProxy;

namespace {

// The live tests change the current user's system proxy. They run under wine (a throw-away
// prefix) and on a real Windows machine only when asked to.
bool mayChangeSystemProxy()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const bool underWine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    const char *asked = std::getenv("TALV_WININET_LIVE");
    return underWine || (asked != nullptr && std::string(asked) == "1");
}

// Puts the settings found at the start back at the end, whatever the test did.
class LiveSettings : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!mayChangeSystemProxy())
            GTEST_SKIP() << "changes the system proxy; set TALV_WININET_LIVE=1 to run it here";
        const std::optional<WinInetProxySettings> current = WinInetSystemProxy::read();
        ASSERT_TRUE(current.has_value()) << "WinINet refused the query: " << GetLastError();
        m_original = *current;
    }
    void TearDown() override
    {
        if (m_original) {
            EXPECT_TRUE(WinInetSystemProxy::write(*m_original));
        }
    }

private:
    std::optional<WinInetProxySettings> m_original;
};

} // namespace

TEST(WinInetSystemProxy, SwitchingOnPointsEveryProtocolAtTheLocalPort)
{
    const std::optional<WinInetProxySettings> settings = WinInetSystemProxy::forLocalPort(
        7790, {"127.0.0.1", "localhost", "*.example.com", "\xe4\xb8\xad.cn"});
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->flags, DWORD(PROXY_TYPE_PROXY | PROXY_TYPE_DIRECT));
    EXPECT_EQ(settings->server, L"127.0.0.1:7790");
    EXPECT_EQ(settings->bypass, L"127.0.0.1;localhost;*.example.com;\x4e2d.cn");
    EXPECT_FALSE(settings->autoConfigUrl.has_value()); // the user's stays as it is

    const std::optional<WinInetProxySettings> none = WinInetSystemProxy::forLocalPort(65535, {});
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->server, L"127.0.0.1:65535");
    EXPECT_EQ(none->bypass, L""); // an empty list clears the user's bypass list

    EXPECT_FALSE(WinInetSystemProxy::forLocalPort(7790, {"ok", "bad\xff"}).has_value());
}

TEST(WinInetSystemProxy, SavedSettingsComeBackExactly)
{
    const std::vector<WinInetProxySettings> cases{
        {},
        {PROXY_TYPE_DIRECT | PROXY_TYPE_AUTO_PROXY_URL | PROXY_TYPE_AUTO_DETECT, L"", L"",
         L"http://wpad.corp/proxy.pac"},
        {PROXY_TYPE_PROXY | PROXY_TYPE_DIRECT, L"http=corp:3128;https=corp:3129",
         L"<local>;*.corp;10.*", std::nullopt},
        // Texts that would break a line- or separator-based form.
        {0xffffffffu, L"a\nb\r\n-+ \t", std::wstring(L"\0x", 2), L"\x4e2d\xd83d\xde00\xd800"},
    };
    for (const WinInetProxySettings &settings : cases) {
        const std::string text = WinInetSystemProxy::encode(settings);
        EXPECT_EQ(text.find('\0'), std::string::npos);
        EXPECT_EQ(WinInetSystemProxy::decode(text), settings) << text;
    }
}

TEST(WinInetSystemProxy, ForeignOrDamagedSavedTextIsRefused)
{
    const std::string good = WinInetSystemProxy::encode({3, L"s", L"b", std::nullopt});
    ASSERT_TRUE(WinInetSystemProxy::decode(good).has_value());
    const std::vector<std::string> bad{
        "",
        "['none']",
        good.substr(0, good.size() - 1),
        good + "\nextra -",
        "wininet-proxy 2" + good.substr(good.find('\n')),
        "wininet-proxy 1\nflags -1\nserver -\nbypass -\nautoconfig -",
        "wininet-proxy 1\nflags 99999999999\nserver -\nbypass -\nautoconfig -",
        "wininet-proxy 1\nflags 3\nserver +00g1\nbypass -\nautoconfig -",
        "wininet-proxy 1\nflags 3\nserver +001\nbypass -\nautoconfig -",
        "wininet-proxy 1\nflags 3\nbypass -\nserver -\nautoconfig -",
        "wininet-proxy 1\nflags 3\nserver x\nbypass -\nautoconfig -",
    };
    for (const std::string &text : bad)
        EXPECT_FALSE(WinInetSystemProxy::decode(text).has_value()) << text;
    WinInetSystemProxy backend;
    EXPECT_FALSE(backend.restore("['none']"));
}

// A real round trip through WinINet. Wine keeps the flags and the proxy server (in the
// registry, as Windows does) but neither the bypass list nor the automatic configuration
// address, so only the first two are compared after a write.
TEST_F(LiveSettings, SwitchingOnAndBackRestoresTheUsersProxy)
{
    const WinInetProxySettings users{PROXY_TYPE_PROXY | PROXY_TYPE_DIRECT, L"corp.example:3128",
                                     L"<local>", std::nullopt};
    ASSERT_TRUE(WinInetSystemProxy::write(users));

    WinInetSystemProxy backend;
    const std::optional<std::string> saved = backend.save();
    ASSERT_TRUE(saved.has_value());

    ASSERT_TRUE(backend.apply(7790, {"127.0.0.1", "localhost"}));
    std::optional<WinInetProxySettings> now = WinInetSystemProxy::read();
    ASSERT_TRUE(now.has_value());
    EXPECT_TRUE(now->flags & PROXY_TYPE_PROXY);
    EXPECT_EQ(now->server, L"127.0.0.1:7790");

    // A later process (a new backend) restores from the saved text alone.
    WinInetSystemProxy later;
    ASSERT_TRUE(later.restore(*saved));
    now = WinInetSystemProxy::read();
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->flags & PROXY_TYPE_PROXY, DWORD(PROXY_TYPE_PROXY));
    EXPECT_EQ(now->server, L"corp.example:3128");
}

TEST_F(LiveSettings, SwitchingOffAfterADirectConnectionLeavesNoProxy)
{
    ASSERT_TRUE(WinInetSystemProxy::write({PROXY_TYPE_DIRECT, L"", std::nullopt, std::nullopt}));
    WinInetSystemProxy backend;
    const std::optional<std::string> saved = backend.save();
    ASSERT_TRUE(saved.has_value());
    ASSERT_TRUE(backend.apply(9001, {"127.0.0.1"}));
    ASSERT_TRUE(backend.restore(*saved));
    const std::optional<WinInetProxySettings> now = WinInetSystemProxy::read();
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->flags & PROXY_TYPE_PROXY, DWORD(0));
    EXPECT_NE(now->server, L"127.0.0.1:9001");
}
