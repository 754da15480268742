/*
 * Exercises owned UTF-16 text: how it is made from UTF-8, copied, assigned and destroyed, and how
 * paths are converted. Ownership is checked beside content, since an empty text holds a null
 * pointer and owns nothing. A label given at construction stays with its object when other text is
 * assigned.
 */
#include "core/text/wide_text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

std::u16string_view Units(const WideText& text)
{
    return std::u16string_view(text.Data(), text.Length());
}

}  // namespace

TEST(WideText, FromUtf8OwnsOneUnitPerSequence)
{
    // The sequences are one, two, three and four bytes long. The last lies beyond 16 bits and
    // would need a surrogate pair, so it becomes the single unit FFFD.
    const WideText text = WideText::FromUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 130);
    EXPECT_EQ(Units(text), u"a\u00E9\u20AC\uFFFD");
    EXPECT_TRUE(text.IsOwned());
    EXPECT_EQ(text.Label(), 130);
}

TEST(WideText, FromUtf8OfEmptyOrIllegalTextIsEmpty)
{
    // ED A0 80 encodes a surrogate, which UTF-8 forbids; it empties the whole result, including
    // the valid ok before it.
    for (const char* source : {"", static_cast<const char*>(nullptr), "ok\xED\xA0\x80"}) {
        const WideText text = WideText::FromUtf8(source, LabelString);
        EXPECT_EQ(text.Data(), nullptr);
        EXPECT_EQ(text.Length(), 0u);
        EXPECT_FALSE(text.IsOwned());
    }
}

TEST(WideText, CopyAndAssignTakeOwnedCopies)
{
    const WideText source = WideText::FromUtf8("units", LabelString);
    const WideText copy = WideText::Copy(source, 131);
    EXPECT_NE(copy.Data(), source.Data());
    EXPECT_EQ(Units(copy), u"units");
    EXPECT_EQ(copy.Label(), 131);

    WideText target(132);
    target.Assign(WideText::FromUtf8("previous", LabelString));
    target.Assign(source);   // frees the previous copy
    EXPECT_EQ(Units(target), u"units");
    EXPECT_EQ(target.Label(), 132);
    EXPECT_TRUE(target.IsOwned());

    target.Assign(WideText());
    EXPECT_EQ(target.Data(), nullptr);
    EXPECT_FALSE(target.IsOwned());

    WideText destroyed = WideText::Copy(source, LabelString);
    destroyed.Destroy();
    EXPECT_EQ(destroyed.Length(), 0u);
    EXPECT_FALSE(destroyed.IsOwned());
}

TEST(WideText, WithoutAScriptRuntimeScriptStringsAreEmpty)
{
    WideText text = WideText::FromUtf8("text", LabelString);
    EXPECT_EQ(text.ToScriptString(), nullptr);
    int scriptString = 0;
    // The view replaces the owned text even though it finds nothing to show.
    text.ViewScriptString(&scriptString);
    EXPECT_EQ(text.Data(), nullptr);
    EXPECT_FALSE(text.IsOwned());
}

TEST(WideText, Utf8ToWideAndPathToWide)
{
    CoreWideString out(u"stale");
    Utf8ToWide("d\xC3\xA9j\xC3\xA0", 6, out);
    EXPECT_EQ(out, u"d\u00E9j\u00E0");
    // C0 80 is an overlong form of zero and so illegal; the old contents go too.
    Utf8ToWide("bad\xC0\x80", 5, out);
    EXPECT_TRUE(out.empty());
    out = u"stale";
    Utf8ToWide("", 0, out);
    EXPECT_TRUE(out.empty());

    PathToWide("C:/data/\xC3\xA9t\xC3\xA9/file.txt", out);
    EXPECT_EQ(out, u"C:\\data\\\u00E9t\u00E9\\file.txt");
    PathToWide(static_cast<const char*>(nullptr), out);
    EXPECT_TRUE(out.empty());
    PathToWide(CoreString("a/b"), out);
    EXPECT_EQ(out, u"a\\b");
}
