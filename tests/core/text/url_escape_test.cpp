#include "core/text/url_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Escaped(const std::string& text) { return std::string(Url::Escape(text.data(), text.size()).c_str()); }
std::string Unescaped(const std::string& text)
{
    const CoreString out = Url::Unescape(text.data(), text.size());
    return std::string(out.data(), out.size());
}

}  // namespace

TEST(UrlEscape, EveryByteValueRoundTrips)
{
    std::string all;
    for (int value = 0; value < 256; ++value)
        all.push_back(char(value));
    const CoreString escaped = Url::Escape(all.data(), all.size());
    for (const char character : escaped)
        EXPECT_TRUE(character != '+' && character != ' ' && static_cast<unsigned char>(character) < 127)
            << "escaped text is plain ASCII without form spaces";
    EXPECT_EQ(Unescaped(std::string(escaped.data(), escaped.size())), all);
}

TEST(UrlEscape, EscapeAndUnescapeFollowTheirRules)
{
    struct Case {
        const char* input;
        bool escape;
        std::string expected;
    };
    const Case cases[] = {
        {"Az09-_.~", true, "Az09-_.~"},
        {"a b/c?d=e&f", true, "a%20b%2Fc%3Fd%3De%26f"},
        {"+%", true, "%2B%25"},
        {"\xC3\xA9", true, "%C3%A9"},
        {"a+b", false, "a b"},
        {"%41%4a%4A", false, "AJJ"},
        {"%", false, "%"},
        {"%4", false, "%4"},
        {"%G1x", false, "%G1x"},
        {"100%", false, "100%"},
        {"%00", false, std::string(1, '\0')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.escape ? Escaped(c.input) : Unescaped(c.input), c.expected) << c.input;
    EXPECT_EQ(Url::Escape(nullptr, 3), "");
    EXPECT_EQ(Url::Unescape(nullptr, 3), "");
}
