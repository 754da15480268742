// The header map: one entry per name whatever its case, joined and cleared response headers,
// the validators' tables of accepted and refused names and values, and the block parser on
// awkward response text.

#include "modules/web/web_header_map.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/web/web_request_error.h"

namespace {

std::string ValueOf(const WebHeaderMap& map, const char* name)
{
    const CoreString* value = map.Find(CoreString(name));
    return value != nullptr ? std::string(value->c_str()) : std::string("<none>");
}

// The last argument of Set chooses between replacing (true) and joining with a comma and a blank
// (false): "a" is replaced by "b", then "c" is joined to give "b, c". The name stays as it was
// first written in both cases.
TEST(WebHeaderMapTest, NamesDifferingInCaseAreOneEntryThatKeepsItsFirstSpelling)
{
    WebHeaderMap map;
    map.Set("Content-Type", "a", true);
    map.Set("content-TYPE", "b", true);
    ASSERT_EQ(map.Size(), 1u);
    EXPECT_EQ(map.Entries()[0].first, "Content-Type");
    EXPECT_EQ(ValueOf(map, "CONTENT-type"), "b");
    map.Set("CONTENT-TYPE", "c", false);
    EXPECT_EQ(ValueOf(map, "content-type"), "b, c");
    EXPECT_EQ(ValueOf(map, "Accept"), "<none>");
}

// The names go in unsorted. Folded to lower case they compare by '_' (95), 'a' (97), 'b' (98) and
// 'c' (99), which is the order expected below.
TEST(WebHeaderMapTest, EntriesAreInCaseFoldedOrder)
{
    WebHeaderMap map;
    for (const char* name : {"b-second", "A-first", "_after-letters", "C-third"})
        map.Set(name, "v", true);
    ASSERT_EQ(map.Size(), 4u);
    // Byte order would put '_' (95) after the upper-case letters; folded, it comes first.
    EXPECT_EQ(map.Entries()[0].first, "_after-letters");
    EXPECT_EQ(map.Entries()[1].first, "A-first");
    EXPECT_EQ(map.Entries()[2].first, "b-second");
    EXPECT_EQ(map.Entries()[3].first, "C-third");
}

TEST(WebHeaderMapTest, CheckedSetsAnswerTheirCodesAndChangeNothingOnAnError)
{
    struct Case {
        const char* name;
        // A std::string and not a plain pointer, because the X-Nul case carries a zero byte and
        // needs its explicit length of 3.
        std::string value;
        int32_t code;
    };
    // A line break in a value passes only as CR LF followed by a blank, which continues the line;
    // "a\r\nHost: b" would begin a header of its own and is refused. A backslash counts as an
    // escape only inside quotes, and even there it cannot cover a line feed. Reserved names are
    // refused in any case, as "Host" and "host" show.
    const Case cases[] = {
        {"X-Plain", "text", WebError::Ok},
        {"X-Empty", "", WebError::Ok},
        {"X-Quoted", "\"a \\\" b\"", WebError::Ok},
        {"X-Folded", "a\r\n b", WebError::Ok},
        {"X-Unbalanced", "\"open", WebError::InvalidHeaderValue},
        {"X-Tab", "a\tb", WebError::InvalidHeaderValue},
        {"X-High", "caf\xC3\xA9", WebError::InvalidHeaderValue},
        {"X-Comment", "a (comment)", WebError::InvalidHeaderValue},
        {"X-Close", "a)", WebError::InvalidHeaderValue},
        {"X-Escape-Outside", "a\\b", WebError::InvalidHeaderValue},
        {"X-Bare-CR", "a\rb", WebError::InvalidHeaderValue},
        {"X-Injected", "a\r\nHost: b", WebError::InvalidHeaderValue},
        {"X-Escaped-LF", "\"a\\\nb\"", WebError::InvalidHeaderValue},
        {"X-Nul", std::string("a\0b", 3), WebError::InvalidHeaderValue},
        {"", "v", WebError::InvalidHeaderName},
        {"Bad Name", "v", WebError::InvalidHeaderName},
        {"Bad:Name", "v", WebError::InvalidHeaderName},
        {"Bad\x7F", "v", WebError::InvalidHeaderName},
        {"Host", "v", WebError::HeaderNotAllowed},
        {"host", "v", WebError::HeaderNotAllowed},
        {"CONTENT-LENGTH", "1", WebError::HeaderNotAllowed},
        {"transfer-Encoding", "chunked", WebError::HeaderNotAllowed},
        {"Expect", "100-continue", WebError::HeaderNotAllowed},
        {"Cookie", "a=b", WebError::HeaderNotAllowed},
    };
    for (const Case& c : cases) {
        WebHeaderMap map;
        // The entry set beforehand shows that a refused set neither adds nor removes anything: the
        // size stays 1 on an error and becomes 2 on success.
        map.Set("X-Kept", "kept", true);
        EXPECT_EQ(map.SetChecked(c.name, CoreString(c.value.data(), c.value.size()), true), c.code) << c.name;
        if (c.code != WebError::Ok) {
            EXPECT_EQ(map.Size(), 1u) << c.name;
            EXPECT_EQ(ValueOf(map, "X-Kept"), "kept");
        } else {
            EXPECT_EQ(map.Size(), 2u) << c.name;
        }
    }
}

// The last argument allows comments. In "a (b (c)) d" the depth runs 1, 2, 1, 0 and ends balanced.
// "a) (b" has as many closing as opening parentheses but closes one before any is open, so
// comparing totals would not be enough.
TEST(WebHeaderMapTest, CommentsAreAcceptedOnlyWhereAllowedAndBalanced)
{
    EXPECT_TRUE(WebHeaderMap::IsValidHeaderValue("a (b (c)) d", 11, true));
    EXPECT_FALSE(WebHeaderMap::IsValidHeaderValue("a (b", 4, true));
    EXPECT_FALSE(WebHeaderMap::IsValidHeaderValue("a) (b", 5, true));
    EXPECT_TRUE(WebHeaderMap::IsValidHeaderValue("\"(\"", 3, false)) << "a parenthesis inside quotes is text";
}

// The status line has no colon and adds no entry, and blanks after a colon are dropped, so "x:
// b" joins "X: a" as "a, b".
TEST(WebHeaderMapTest, ResponseLinesJoinRepeatsClearOnEmptyAndSkipLinesWithoutAColon)
{
    WebHeaderMap map;
    map.ParseLine("HTTP/1.1 200 OK\r\n", 17);
    map.ParseLine("X: a\r\n", 6);
    map.ParseLine("x:   b\r\n", 8);
    map.ParseLine("Y: keep\r\n", 9);
    map.ParseLine("\r\n", 2);
    EXPECT_EQ(map.Size(), 2u);
    EXPECT_EQ(ValueOf(map, "X"), "a, b");
    map.ParseLine("X:\r\n", 4);
    EXPECT_EQ(ValueOf(map, "X"), "");
    EXPECT_EQ(ValueOf(map, "Y"), "keep");
}

TEST(WebHeaderMapTest, BlocksParseEveryLineAndNeverReadPastTheText)
{
    struct Case {
        std::string text;
        const char* name;
        // Null marks the case whose value holds a NUL byte; it is checked by its size instead of
        // its text.
        const char* value;
        uint32_t entries;
    };
    // A line may end in CR LF, in a lone LF or with the text itself, and the blank after the colon
    // is optional, as "B:2" shows.
    const Case cases[] = {
        {"A: 1\r\nB: 2\r\n", "B", "2", 2},
        {"A: 1\nno colon here\nB:2", "B", "2", 2},
        {"A: 1\r\nB", "B", "<none>", 1},  // a last line without its colon is dropped
        {std::string("A: x\0y\r\n", 8), "A", nullptr, 1},
        {"A:", "A", "", 1},
        {" A : 1", " A ", "1", 1},  // the name is kept as sent, blanks included
        {"\r\n\r\n", "A", "<none>", 0},
    };
    for (const Case& c : cases) {
        // An exactly sized heap copy: AddressSanitizer catches a read past its end.
        std::string copy = c.text;
        // No terminating zero is added, so the parser has to go by the length it is given.
        char* exact = new char[copy.size()];
        std::copy(copy.begin(), copy.end(), exact);
        WebHeaderMap map;
        map.ParseBlock(exact, copy.size());
        // The buffer is freed before the map is read, so the map must hold its own copies of names
        // and values.
        delete[] exact;
        EXPECT_EQ(map.Size(), c.entries) << c.text;
        if (c.value != nullptr)
            EXPECT_EQ(ValueOf(map, c.name), c.value) << c.text;
        else
            EXPECT_EQ(map.Find(CoreString(c.name))->size(), 3u) << "a NUL byte stays in the value";
    }
    WebHeaderMap blank;
    // A line of blanks alone has no name and adds no entry.
    blank.ParseLine(" \t\r\n", 4);
    EXPECT_EQ(blank.Size(), 0u);
}

}  // namespace
