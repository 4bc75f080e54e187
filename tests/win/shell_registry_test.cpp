// Launch at sign-in (the current user's Run key) and the URL schemes (the current user's classes)
// in the registry of wine's prefix, read back with the registry calls.

#include "platform/auto_launch.h"
#include "platform/url_schemes.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace talv;

namespace {

// The text value `name` (nullptr: the default value) of HKCU\<path>; none when absent.
std::optional<std::wstring> readText(const std::wstring &path, const wchar_t *name)
{
    wchar_t buffer[1024];
    DWORD bytes = sizeof(buffer);
    DWORD type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_SZ, &type, buffer, &bytes) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buffer);
}

const std::wstring runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

TEST(AutoLaunchWinTest, TheRunValueHoldsTheQuotedProgramAndIsOursOnlyForThisPath)
{
    auto launch = AutoLaunch::create("TalveroAppTest", "C:\\Program Files\\Talvero\\TALVERO.exe");
    ASSERT_TRUE(launch->disable().ok);
    EXPECT_EQ(launch->isEnabled().value, false);
    EXPECT_TRUE(launch->disable().ok);

    ASSERT_TRUE(launch->enable().ok);
    EXPECT_EQ(launch->isEnabled().value, true);
    EXPECT_EQ(readText(runKey, L"TalveroAppTest"),
              std::wstring(L"\"C:\\Program Files\\Talvero\\TALVERO.exe\""));
    EXPECT_EQ(AutoLaunch::create("TalveroAppTest", "D:\\Other\\TALVERO.exe")->isEnabled().value,
              false);

    ASSERT_TRUE(launch->disable().ok);
    EXPECT_EQ(readText(runKey, L"TalveroAppTest"), std::nullopt);
    EXPECT_EQ(launch->isEnabled().value, false);

    // A path with a quote would end the quoted program early; whether it is on cannot be told,
    // and the caller learns why.
    auto quoted = AutoLaunch::create("TalveroAppTest", "C:\\a\" -evil");
    EXPECT_FALSE(quoted->enable().ok);
    EXPECT_EQ(readText(runKey, L"TalveroAppTest"), std::nullopt);
    const FacilityResult<bool> unknown = quoted->isEnabled();
    EXPECT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error, "the program name or path cannot be written to the registry");
}

TEST(UrlSchemesWinTest, ASchemeKeyMarksTheProtocolAndStartsTheProgramWithTheLink)
{
    const std::wstring key = L"Software\\Classes\\talvtest";
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    // A value placed beside ours stays.
    HKEY made = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &made, nullptr),
              ERROR_SUCCESS);
    const std::wstring other = L"kept";
    RegSetValueExW(made, L"Other", 0, REG_SZ, reinterpret_cast<const BYTE *>(other.c_str()),
                   DWORD((other.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(made);

    auto schemes = UrlSchemes::create();
    ASSERT_TRUE(schemes->add("talvtest", "C:\\Old\\TALVERO.exe").ok);
    ASSERT_TRUE(schemes->add("talvtest", "C:\\Program Files\\Talvero\\TALVERO.exe").ok);
    EXPECT_EQ(readText(key, L"URL Protocol"), std::wstring());
    EXPECT_EQ(readText(key + L"\\shell\\open\\command", nullptr),
              std::wstring(L"\"C:\\Program Files\\Talvero\\TALVERO.exe\" \"%1\""));
    EXPECT_EQ(readText(key, L"Other"), other);

    // Only a scheme's characters may name the key.
    for (const char *bad : {"", "..\\..\\Run", "a b", "1abc"})
        EXPECT_FALSE(schemes->add(bad, "C:\\T.exe").ok) << bad;
    EXPECT_FALSE(schemes->add("talvtest", "C:\\a\" -evil").ok);
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

} // namespace
