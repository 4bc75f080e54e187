#include "service_api/secret_mask.h"

#include <gtest/gtest.h>

using namespace talv;

namespace {

// Values of secret keys in query strings and form text are masked wherever a key=value pair
// stands; other keys, fragments, quotes and whitespace end a value and stay as they are.
TEST(SecretMaskTest, SecretValuesOfKeyValuePairsAreMasked)
{
    const struct
    {
        const char *text;
        const char *masked;
    } cases[] = {
        {"/api/v1/sub?token=abc&x=1", "/api/v1/sub?token=******&x=1"},
        {"https://h/p?a=1&password=p%20w&Token=T#frag",
         "https://h/p?a=1&password=******&Token=******#frag"},
        {"email=a@b.c&emailcode=123456", "email=a@b.c&emailcode=******"},
        {"x1token=abc", "x1token=******"},
        {"9token=abc", "9token=******"},
        {"access_token=a b", "access_token=****** b"},
        {"\"refresh_token=r\"", "\"refresh_token=******\""},
        {"token=", "token=******"},
        {"token==x&y", "token=******&y"},
        {"=token=abc", "=token=******"},
        {"a==b&passwd=q\tz", "a==b&passwd=******\tz"},
        {"no pairs here", "no pairs here"},
        {"", ""},
        {"device_code=d&deviceCode=e&jwt_token=j",
         "device_code=******&deviceCode=******&jwt_token=******"},
        {"tokens=abc", "tokens=abc"},
        {"密码 token=值&b=2", "密码 token=******&b=2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(maskUrl(QString::fromUtf8(c.text)), QString::fromUtf8(c.masked));
    }
}

} // namespace
