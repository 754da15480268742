#include "core/containers/labelled_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

std::string_view View(const LabelledString& s)
{
    return std::string_view(s.Data(), s.Length());
}

LabelledString Make(std::string_view text, MemoryLabel label = Label66)
{
    LabelledString s(label);
    s.Assign(text.data(), static_cast<uint32_t>(text.size()));
    return s;
}

// Text lent to strings; the tests check it is never written.
struct Lender {
    explicit Lender(std::string_view text) : original(text), buffer(text) {}
    bool Untouched() const { return buffer == original && buffer.c_str()[buffer.size()] == '\0'; }
    const char* Text() const { return buffer.c_str(); }
    uint32_t Length() const { return static_cast<uint32_t>(buffer.size()); }

    std::string original;
    std::string buffer;
};

}  // namespace

TEST(LabelledString, FifteenCharactersStayInlineSixteenGoToTheHeap)
{
    const LabelledString fifteen = Make("123456789012345");
    EXPECT_TRUE(fifteen.IsInline());
    EXPECT_EQ(fifteen.Capacity(), 15u);

    const LabelledString sixteen = Make("1234567890123456", RuntimeLabel(129));
    EXPECT_FALSE(sixteen.IsInline());
    EXPECT_FALSE(sixteen.IsBorrowed());
    EXPECT_EQ(sixteen.Capacity(), 16u);   // a block of capacity + 1 = 17 bytes
    EXPECT_EQ(sixteen.Label(), RuntimeLabel(129));
    EXPECT_EQ(View(sixteen), "1234567890123456");
    EXPECT_EQ(sixteen.Data()[16], '\0');
}

TEST(LabelledString, AssignReusesStorageThatIsLargeEnough)
{
    LabelledString s = Make("a text of twenty-four ch");
    const char* heap = s.Data();
    s.Assign("short", 5);
    EXPECT_EQ(s.Data(), heap);
    EXPECT_EQ(View(s), "short");
    s.Assign("a longer text than the twenty-four", 34);
    EXPECT_EQ(View(s), "a longer text than the twenty-four");
    EXPECT_EQ(s.Capacity(), 34u);
    s.Assign(nullptr, 5);
    EXPECT_EQ(View(s), "");
}

TEST(LabelledString, AssignFromOwnTextMovesTheSuffixToTheStart)
{
    for (std::string_view text : {std::string_view("abcdefghij"), std::string_view("abcdefghijklmnopqrstuvwxyz")}) {
        LabelledString s = Make(text);
        const char* storage = s.Data();
        s.Assign(s.Data() + 4, static_cast<uint32_t>(text.size() - 4));
        EXPECT_EQ(View(s), text.substr(4));
        EXPECT_EQ(s.Data(), storage);
        EXPECT_EQ(s.Data()[s.Length()], '\0');

        s.Assign(s.Data(), 3);   // a prefix only shortens
        EXPECT_EQ(View(s), text.substr(4, 3));
    }
}

TEST(LabelledString, AssignFromOwnTextClampsToTheBytesThatRemain)
{
    // 20 characters take a block of 21 bytes: reading past the NUL would be caught.
    LabelledString s = Make("0123456789abcdefghij");
    s.Assign(s.Data() + 15, 100);
    EXPECT_EQ(View(s), "fghij");

    LabelledString inlineText = Make("0123456789");
    inlineText.Assign(inlineText.Data() + 7, 10);
    EXPECT_EQ(View(inlineText), "789");
}

TEST(LabelledString, AssignFromBorrowedOwnTextLeavesTheLenderUntouched)
{
    const struct {
        uint32_t offset;
        uint32_t count;
        std::string_view expected;
    } cases[] = {
        {0, 4, "borr"},                             // prefix: would have written a NUL into the lender
        {6, 100, "ed text that is long enough"},    // suffix moved to the start, clamped
        {2, 20, "rrowed text that is "},            // a piece too long for the inline buffer
    };
    for (const auto& c : cases) {
        Lender lender("borrowed text that is long enough");
        LabelledString s(Label66);
        s.Borrow(lender.Text(), lender.Length());
        LabelledString sharer(s);

        s.Assign(s.Data() + c.offset, c.count);
        EXPECT_EQ(View(s), c.expected);
        EXPECT_FALSE(s.IsBorrowed());
        EXPECT_NE(s.Data(), lender.Text());
        EXPECT_TRUE(lender.Untouched());
        EXPECT_EQ(sharer.Data(), lender.Text());
        EXPECT_EQ(View(sharer), lender.original);
    }
}

TEST(LabelledString, ReserveMovesTextBetweenInlineAndHeap)
{
    LabelledString s = Make("short text");
    s.Reserve(40);
    EXPECT_FALSE(s.IsInline());
    EXPECT_EQ(s.Capacity(), 40u);
    EXPECT_EQ(View(s), "short text");

    s.Reserve(10);   // below 16: back inline, the heap text is freed
    EXPECT_TRUE(s.IsInline());
    EXPECT_EQ(View(s), "short text");
    EXPECT_EQ(s.Data()[s.Length()], '\0');
}

TEST(LabelledString, ReserveNeverCutsTheText)
{
    const std::string_view text = "a text of more than sixteen characters";
    LabelledString s = Make(text);
    s.Reserve(4);
    EXPECT_EQ(View(s), text);
    EXPECT_GE(s.Capacity(), s.Length());
    s.Reserve(20);
    EXPECT_EQ(View(s), text);
}

TEST(LabelledString, CopyOfBorrowedStringSharesUntilWritten)
{
    Lender lender("lent text");
    LabelledString first(Label66);
    first.Borrow(lender.Text(), lender.Length());
    EXPECT_TRUE(first.IsBorrowed());
    EXPECT_EQ(first.Capacity(), lender.Length());

    LabelledString copy(first);
    EXPECT_TRUE(copy.IsBorrowed());
    EXPECT_EQ(copy.Data(), lender.Text());

    copy.MutableData()[0] = 'L';
    EXPECT_EQ(View(copy), "Lent text");
    EXPECT_FALSE(copy.IsBorrowed());
    EXPECT_TRUE(lender.Untouched());
    EXPECT_EQ(first.Data(), lender.Text());
}

TEST(LabelledString, EveryWritingOperationTakesBorrowedTextIntoOwnedStorage)
{
    const struct {
        const char* name;
        void (*write)(LabelledString&);
        std::string_view expected;
    } cases[] = {
        {"Replace", [](LabelledString& s) { s.Replace(0, 4, "L", 1); }, "L text that is long enough"},
        {"ReplaceSafe", [](LabelledString& s) { s.ReplaceSafe(4, 100, nullptr, 0); }, "lent"},
        {"Resize shorter", [](LabelledString& s) { s.Resize(4, '-'); }, "lent"},
        {"Resize longer", [](LabelledString& s) { s.Resize(31, '-'); }, "lent text that is long enough--"},
        {"Reserve", [](LabelledString& s) { s.Reserve(64); }, "lent text that is long enough"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lender lender("lent text that is long enough");
        LabelledString s(Label66);
        s.Borrow(lender.Text(), lender.Length());
        c.write(s);
        EXPECT_EQ(View(s), c.expected);
        EXPECT_FALSE(s.IsBorrowed());
        EXPECT_EQ(s.Data()[s.Length()], '\0');
        EXPECT_TRUE(lender.Untouched());
    }
}

TEST(LabelledString, CopyAssignKeepsTheTargetsLabel)
{
    const LabelledString source = Make("a text long enough for the heap", RuntimeLabel(200));
    LabelledString copy(source);
    EXPECT_EQ(copy.Label(), RuntimeLabel(200));
    EXPECT_NE(copy.Data(), source.Data());

    LabelledString target(Label66);
    target = source;
    EXPECT_EQ(target.Label(), Label66);
    EXPECT_TRUE(target.Equals(source));

    target = target;   // self-assignment changes nothing
    EXPECT_TRUE(target.Equals(source));
}

TEST(LabelledString, ReplaceInsertsErasesAndReplaces)
{
    const struct {
        uint32_t position;
        uint32_t count;
        const char* source;
        std::string_view expected;
    } cases[] = {
        {0, 5, "HEY", "HEY world"},
        {5, 0, " wide", "hello wide world"},
        {5, 6, "", "hello"},
        {11, 0, "!", "hello world!"},
        {6, 5, "there, the whole planet", "hello there, the whole planet"},
    };
    for (const auto& c : cases) {
        LabelledString s = Make("hello world");
        s.Replace(c.position, c.count, c.source, static_cast<uint32_t>(std::strlen(c.source)));
        EXPECT_EQ(View(s), c.expected);
        EXPECT_EQ(s.Data()[s.Length()], '\0');
    }
}

TEST(LabelledString, ReplaceGrowsToTwiceTheCapacity)
{
    LabelledString s = Make("0123456789");
    s.Replace(10, 0, "abcdefghij", 10);
    EXPECT_EQ(View(s), "0123456789abcdefghij");
    EXPECT_EQ(s.Capacity(), 30u);
    s.Replace(0, 0, nullptr, 3);   // room left for the caller to write
    std::memcpy(s.MutableData(), "xyz", 3);
    EXPECT_EQ(View(s), "xyz0123456789abcdefghij");
}

TEST(LabelledString, ReplaceOutsideTheTextChangesNothing)
{
    LabelledString s = Make("hello");
    s.Replace(6, 0, "x", 1);
    s.Replace(2, 4, "x", 1);
    EXPECT_EQ(View(s), "hello");
    s.ReplaceSafe(9, 1, "x", 1);
    EXPECT_EQ(View(s), "hello");
}

TEST(LabelledString, ReplaceSafeClampsTheCount)
{
    LabelledString s = Make("abcdefghij");
    s.ReplaceSafe(8, 100, "XY", 2);
    EXPECT_EQ(View(s), "abcdefghXY");
}

TEST(LabelledString, ReplaceSafeCopiesASourceInsideItsOwnText)
{
    const std::string small = "abcdefghij";
    const std::string large(3000, 'q');   // above the stack scratch size
    for (const std::string& text : {small, large}) {
        LabelledString s = Make(text);
        s.ReplaceSafe(1, 0, s.Data(), s.Length());   // the growth moves the text under the source
        EXPECT_EQ(View(s), text.substr(0, 1) + text + text.substr(1));
    }
    LabelledString s = Make("0123456789");
    s.ReplaceSafe(0, 2, s.Data() + 6, 50);   // clamped to the 4 bytes there
    EXPECT_EQ(View(s), "678923456789");
}

TEST(LabelledString, ResizeFillsTheAddedCharacters)
{
    LabelledString s = Make("abc");
    s.Resize(20, '.');
    EXPECT_EQ(View(s), "abc.................");
    s.Resize(2, '.');
    EXPECT_EQ(View(s), "ab");
    EXPECT_EQ(s.Data()[2], '\0');
}

TEST(LabelledString, OrdersAsUnsignedBytesWithTheShorterFirst)
{
    const struct {
        std::string_view a;
        std::string_view b;
        bool less;
        bool equal;
    } cases[] = {
        {"", "a", true, false},
        {"abc", "abcd", true, false},
        {"abcd", "abc", false, false},
        {"b", "abcdef", false, false},
        {"a", "\x80", true, false},
        {"same", "same", false, true},
        {"", "", false, true},
    };
    for (const auto& c : cases) {
        const LabelledString a = Make(c.a);
        const LabelledString b = Make(c.b);
        EXPECT_EQ(a.Less(b), c.less) << c.a << " < " << c.b;
        EXPECT_EQ(a.Equals(b), c.equal) << c.a << " == " << c.b;
    }
}
