#include "core/text/utf8_converter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace {

struct Conversion {
    bool ok;
    std::u16string units;
};

Conversion Convert(std::string_view text)
{
    std::vector<char16_t> out(text.size() + 1, u'#');
    uint32_t count = 77;
    const bool ok = Utf8ToUtf16(text.data(), static_cast<uint32_t>(text.size()), out.data(), count);
    EXPECT_LE(count, text.size());
    return Conversion{ok, std::u16string(out.data(), count)};
}

}  // namespace

TEST(Utf8Converter, OneUnitPerSequenceWithinTheBasicPlane)
{
    const struct {
        std::string_view text;
        std::u16string_view units;
    } cases[] = {
        {"", u""},
        {"plain", u"plain"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xED\x9F\xBF", u"\uD7FF"},                 // last code point below the surrogates
        {"\xEE\x80\x80", u"\uE000"},                 // first one after them
        {"a\xF0\x9F\x98\x80" "b", u"a\uFFFDb"},      // U+1F600: beyond the plane, one unit
        {"\xF4\x8F\xBF\xBF", u"\uFFFD"},             // U+10FFFF
        {std::string_view("\0x", 2), std::u16string_view(u"\0x", 2)},
    };
    for (const auto& c : cases) {
        const Conversion result = Convert(c.text);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.units, c.units);
    }
}

TEST(Utf8Converter, IllegalSequenceFailsWithNoUnits)
{
    for (std::string_view text : {
             "ab\xED\xA0\x80",          // an encoded surrogate
             "\xC0\x80",                // overlong zero
             "\xE0\x80\xAF",            // overlong 3-byte form
             "\xF0\x80\x80\xAF",        // overlong 4-byte form
             "\xF4\x90\x80\x80",        // above U+10FFFF
             "\xF5\x80\x80\x80",
             "x\x80y",                  // a lone continuation byte
             "\xC3(",                   // a lead byte without its continuation
             "\xF8\x88\x80\x80\x80",    // the obsolete 5-byte form
         }) {
        const Conversion result = Convert(text);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.units.empty());
    }
}

TEST(Utf8Converter, TextEndingInsideASequenceKeepsWhatCameBefore)
{
    for (std::string_view text : {"ab\xE2\x82", "ab\xC3", "ab\xF0\x9F\x98"}) {
        const Conversion result = Convert(text);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.units, u"ab");
    }

    const uint8_t bytes[] = {'a', 0xE2, 0x82};
    const uint8_t* source = bytes;
    char16_t units[3];
    char16_t* target = units;
    EXPECT_EQ(ConvertUtf8ToUtf16(source, bytes + 3, target, units + 3), Utf8ConversionResult::SourceExhausted);
    EXPECT_EQ(source, bytes + 1);   // at the lead byte of the unfinished sequence
    EXPECT_EQ(target, units + 1);
}

TEST(Utf8Converter, IllegalSequenceStopsAtItsLeadByte)
{
    const uint8_t bytes[] = {'a', 'b', 0xC0, 0x80, 'c'};
    const uint8_t* source = bytes;
    char16_t units[5];
    char16_t* target = units;
    EXPECT_EQ(ConvertUtf8ToUtf16(source, bytes + 5, target, units + 5), Utf8ConversionResult::SourceIllegal);
    EXPECT_EQ(source, bytes + 2);
    EXPECT_EQ(target, units + 2);
}

TEST(Utf8Converter, LegalityTestFollowsTheSecondByteRanges)
{
    const struct {
        std::vector<uint8_t> bytes;
        bool legal;
    } cases[] = {
        {{0x7F}, true},
        {{0x80}, false},
        {{0xC1, 0xBF}, false},
        {{0xC2, 0x80}, true},
        {{0xC2, 0xC0}, false},
        {{0xE0, 0x9F, 0x80}, false},
        {{0xE0, 0xA0, 0x80}, true},
        {{0xED, 0x9F, 0xBF}, true},
        {{0xED, 0xA0, 0x80}, false},
        {{0xE1, 0x80, 0x7F}, false},
        {{0xF0, 0x8F, 0x80, 0x80}, false},
        {{0xF0, 0x90, 0x80, 0x80}, true},
        {{0xF4, 0x8F, 0xBF, 0xBF}, true},
        {{0xF4, 0x90, 0x80, 0x80}, false},
        {{0xF1, 0x80, 0x80, 0xC0}, false},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsLegalUtf8Sequence(static_cast<uint32_t>(c.bytes.size()), c.bytes.data()), c.legal)
            << "lead 0x" << std::hex << int(c.bytes[0]);
    }
}

// ---- UTF-16 to UTF-8 and the front ends ------------------------------------------------------

namespace {

struct Utf16Result {
    Utf8ConversionResult result;
    std::string bytes;
    size_t consumed;
};

Utf16Result ToUtf8(std::u16string_view units, Utf8ConversionMode mode, size_t room = 64)
{
    std::vector<uint8_t> out(room, 0xAA);
    const char16_t* source = units.data();
    uint8_t* target = out.data();
    const Utf8ConversionResult result =
        ConvertUtf16ToUtf8(source, units.data() + units.size(), target, out.data() + room, mode);
    return {result, std::string(reinterpret_cast<const char*>(out.data()), size_t(target - out.data())),
            size_t(source - units.data())};
}

}  // namespace

TEST(Utf8Converter, Utf16SurrogatesByMode)
{
    using R = Utf8ConversionResult;
    const struct {
        std::u16string_view units;
        std::string_view lenient;  // every unit converted
        R strict;
        size_t strictConsumed;
    } cases[] = {
        {u"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC", R::Complete, 3},
        {u"\U0001F600", "\xF0\x9F\x98\x80", R::Complete, 2},
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF", R::Complete, 2},
        {std::u16string_view(u"x\xDC00y", 3), "x\xED\xB0\x80y", R::SourceIllegal, 1},   // lone low
        {std::u16string_view(u"x\xD800y", 3), "x\xED\xA0\x80y", R::SourceIllegal, 1},   // high, then no low
        {std::u16string_view(u"\xD800\xD800\xDC00", 3), "\xED\xA0\x80\xF0\x90\x80\x80", R::SourceIllegal, 0},
        {std::u16string_view(u"x\xDBFF", 2), "x\xED\xAF\xBF", R::Complete, 2},         // high as the last unit
    };
    for (const auto& c : cases) {
        const Utf16Result lenient = ToUtf8(c.units, Utf8ConversionMode::Lenient);
        EXPECT_EQ(lenient.result, R::Complete);
        EXPECT_EQ(lenient.bytes, c.lenient);
        EXPECT_EQ(lenient.consumed, c.units.size());
        const Utf16Result strict = ToUtf8(c.units, Utf8ConversionMode::Strict);
        EXPECT_EQ(strict.result, c.strict) << strict.consumed;
        EXPECT_EQ(strict.consumed, c.strictConsumed);
        EXPECT_EQ(strict.bytes, std::string(c.lenient.substr(0, strict.bytes.size())));
    }
}

TEST(Utf8Converter, FullTargetStopsAtTheStartOfTheUnitInBothDirections)
{
    for (Utf8ConversionMode mode : {Utf8ConversionMode::Lenient, Utf8ConversionMode::Strict}) {
        // "a" fits, the three bytes of the euro sign do not fit in the two left.
        const Utf16Result narrow = ToUtf8(u"a\u20ACb", mode, 3);
        EXPECT_EQ(narrow.result, Utf8ConversionResult::TargetExhausted);
        EXPECT_EQ(narrow.bytes, "a");
        EXPECT_EQ(narrow.consumed, 1u);
        const Utf16Result pair = ToUtf8(u"a\U0001F600", mode, 4);
        EXPECT_EQ(pair.result, Utf8ConversionResult::TargetExhausted);
        EXPECT_EQ(pair.consumed, 1u);

        const uint8_t bytes[] = {'a', 0xE2, 0x82, 0xAC, 'b'};
        const uint8_t* source = bytes;
        char16_t units[1];
        char16_t* target = units;
        EXPECT_EQ(ConvertUtf8ToUtf16(source, bytes + 5, target, units + 1, mode),
                  Utf8ConversionResult::TargetExhausted);
        EXPECT_EQ(source, bytes + 1);
        EXPECT_EQ(target, units + 1);
    }
}

TEST(Utf8Converter, StrictModeStopsAtASurrogateAtItsLeadByte)
{
    const uint8_t bytes[] = {'a', 0xED, 0xA0, 0x80};
    const uint8_t* source = bytes;
    char16_t units[4];
    char16_t* target = units;
    EXPECT_EQ(ConvertUtf8ToUtf16(source, bytes + 4, target, units + 4, Utf8ConversionMode::Strict),
              Utf8ConversionResult::SourceIllegal);
    EXPECT_EQ(source, bytes + 1);
    EXPECT_EQ(target, units + 1);
}

TEST(Utf8Converter, FrontEndsSizeToWhatWasConvertedAndToZeroOnFailure)
{
    // Beyond the plane the UTF-8 to UTF-16 direction is lossy: U+1F600 comes back as U+FFFD.
    DynamicArray<char16_t> units(Label66);
    ASSERT_TRUE(Utf8ToUtf16Array("a\xF0\x9F\x98\x80\xC3\xA9", 7, units));
    EXPECT_EQ(std::u16string(units.begin(), units.end()), u"a\uFFFD\u00E9");
    CoreString text = "old";
    ASSERT_TRUE(Utf16ToUtf8String(units, text));
    EXPECT_EQ(std::string(text.c_str()), "a\xEF\xBF\xBD\xC3\xA9");

    EXPECT_FALSE(Utf8ToUtf16Array("ab\xC0\x80", 4, units));
    EXPECT_EQ(units.Size(), 0u);
    ASSERT_TRUE(Utf8ToUtf16Array("", 0, units));
    EXPECT_EQ(units.Size(), 0u);
    ASSERT_TRUE(Utf16ToUtf8String(units, text));
    EXPECT_TRUE(text.empty());
}

// ASCII goes through in blocks of sixteen bytes: a block edge falling just before, inside or
// after a multi-byte or ill-formed sequence must give the same units, result and stop position
// as anywhere else, with the target limited at every unit, and nothing written past the units.
TEST(Utf8Converter, AsciiBlockEdgesBeforeSequences)
{
    using R = Utf8ConversionResult;
    const struct {
        std::string_view tail;
        std::u16string_view units;
        std::vector<size_t> unitBytes;  // bytes of each unit's sequence
        R result;
    } tails[] = {
        {"\xC3\xA9z", u"\u00E9z", {2, 1}, R::Complete},
        {"\xE2\x82\xAC\xE6\x97\xA5 x", u"\u20AC\u65E5 x", {3, 3, 1, 1}, R::Complete},
        {"\xF0\x9F\x98\x80y", u"\uFFFDy", {4, 1}, R::Complete},
        {"\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF", u"\u07FF\u0800\uD7FF", {2, 3, 3}, R::Complete},
        {"0123456789abcdefghij", u"0123456789abcdefghij", std::vector<size_t>(20, 1), R::Complete},
        {"\xC3\xA9\xE2\x82", u"\u00E9", {2}, R::SourceExhausted},
        {"\xC3", u"", {}, R::SourceExhausted},
        {"\x80z", u"", {}, R::SourceIllegal},
        {"\xC3\xA9\xED\xA0\x80", u"\u00E9", {2}, R::SourceIllegal},
        {"\xE0\x9F\x80", u"", {}, R::SourceIllegal},
        {"\xE1\x80\x7F", u"", {}, R::SourceIllegal},
        {"\xC1\xBF", u"", {}, R::SourceIllegal},
        {"\xC3(", u"", {}, R::SourceIllegal},
    };
    constexpr char16_t Untouched = u'#';
    for (const auto& t : tails) {
        for (size_t prefix = 0; prefix <= 40; ++prefix) {
            std::string text(prefix, 'a');
            text.append(t.tail);
            std::u16string expected(prefix, u'a');
            expected.append(t.units);
            std::vector<size_t> unitStart(prefix);
            for (size_t i = 0; i < prefix; ++i)
                unitStart[i] = i;
            size_t stop = prefix;
            for (size_t length : t.unitBytes) {
                unitStart.push_back(stop);
                stop += length;
            }
            const uint8_t* begin = reinterpret_cast<const uint8_t*>(text.data());
            for (Utf8ConversionMode mode : {Utf8ConversionMode::Lenient, Utf8ConversionMode::Strict}) {
                // Every room from none up to more than the source has bytes.
                for (size_t room = 0; room <= text.size() + 1; ++room) {
                    std::vector<char16_t> out(room + 24, Untouched);
                    const uint8_t* source = begin;
                    char16_t* target = out.data();
                    const R result =
                        ConvertUtf8ToUtf16(source, begin + text.size(), target, out.data() + room, mode);
                    const size_t written = size_t(target - out.data());
                    const bool limited = room < expected.size();
                    SCOPED_TRACE(testing::Message() << "tail 0x" << std::hex << int(uint8_t(t.tail[0])) << std::dec
                                                    << " prefix " << prefix << " room " << room);
                    if (limited) {
                        EXPECT_EQ(result, R::TargetExhausted);
                        EXPECT_EQ(written, room);
                        EXPECT_EQ(size_t(source - begin), unitStart[room]);
                    } else {
                        EXPECT_EQ(result, t.result);
                        EXPECT_EQ(written, expected.size());
                        EXPECT_EQ(size_t(source - begin), t.result == R::Complete ? text.size() : stop);
                    }
                    EXPECT_EQ(std::u16string(out.data(), written), expected.substr(0, written));
                    for (size_t i = written; i < out.size(); ++i)
                        ASSERT_EQ(out[i], Untouched) << "unit " << i;
                }
            }
        }
    }
}
