// JsonStreamWriter against JsonWrite's compact text: the same members written through both
// give the same bytes, for the values whose text is easy to get wrong (number edges, NaN and
// the infinities, escapes, every byte value, a NUL inside a text), for nesting deeper than the
// inline levels, for texts longer than the first block, and when appending to a text.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "serialize/json_forms.h"
#include "serialize/json_stream_writer.h"
#include "serialize/json_write.h"

namespace {

// The members of one object, written through either writer.
class Members {
public:
    virtual ~Members() = default;
    virtual void Int32(const char* name, int32_t value) = 0;
    virtual void UInt32(const char* name, uint32_t value) = 0;
    virtual void Int64(const char* name, int64_t value) = 0;
    virtual void UInt64(const char* name, uint64_t value) = 0;
    virtual void Double(const char* name, double value) = 0;
    virtual void Bool(const char* name, bool value) = 0;
    // The text may hold a NUL, so it travels as a CoreString and each side decides how much of it
    // to write.
    virtual void String(const char* name, const CoreString& text) = 0;
    virtual void Strings(const char* name, const std::vector<CoreString>& texts) = 0;
    // The nested members come as a callable, because each writer has to open the object before
    // they run and close it after.
    virtual void Object(const char* name, const std::function<void()>& members) = 0;
};

// The reference side: it builds the document through JsonWrite, and its text is what the stream
// writer is measured against.
class TreeMembers final : public Members {
public:
    void Int32(const char* name, int32_t value) override { writer.TransferInt32(value, name); }
    void UInt32(const char* name, uint32_t value) override { writer.TransferUInt32(value, name); }
    void Int64(const char* name, int64_t value) override { writer.TransferInt64(value, name); }
    void UInt64(const char* name, uint64_t value) override { writer.TransferUInt64(value, name); }
    void Double(const char* name, double value) override { writer.TransferDouble(value, name); }
    void Bool(const char* name, bool value) override
    {
        // The transfer method works on the byte that boolean fields are stored in, so the bool is
        // turned into 1 or 0 first.
        const uint8_t byte = value ? 1 : 0;
        writer.TransferBool(byte, name);
    }
    void String(const char* name, const CoreString& text) override { writer.TransferString(text, name); }
    void Strings(const char* name, const std::vector<CoreString>& texts) override
    {
        writer.TransferArray(texts, name);
    }
    void Object(const char* name, const std::function<void()>& members) override
    {
        writer.WriteField(name, 0, members);
    }
    std::string Text() const
    {
        std::string text;
        // False asks for the compact form, the one the stream writer has to match byte for byte.
        writer.ToText(text, false);
        return text;
    }

private:
    JsonWrite writer{0};
};

// Writes straight into the given string. The constructor opens the root object and Finish closes
// it, so a case writes just members, as it does on the tree side.
class StreamMembers final : public Members {
public:
    explicit StreamMembers(CoreString& out) : writer(out) { writer.StartObject(); }
    void Int32(const char* name, int32_t value) override { writer.Int32Member(name, value); }
    void UInt32(const char* name, uint32_t value) override { writer.UInt32Member(name, value); }
    void Int64(const char* name, int64_t value) override
    {
        writer.Key(name);
        writer.Int64(value);
    }
    void UInt64(const char* name, uint64_t value) override { writer.UInt64Member(name, value); }
    void Double(const char* name, double value) override { writer.DoubleMember(name, value); }
    void Bool(const char* name, bool value) override { writer.BoolMember(name, value); }
    // c_str() ends at the first NUL, so "ab\0cd" is written as "ab"; the case on this holds the
    // tree to the same cut.
    void String(const char* name, const CoreString& text) override { writer.StringMember(name, text.c_str()); }
    void Strings(const char* name, const std::vector<CoreString>& texts) override
    {
        // An array has no single call here: the key comes first, then the start, the elements
        // without names, and the end.
        writer.Key(name);
        writer.StartArray();
        for (const CoreString& text : texts)
            writer.String(text.c_str());
        writer.EndArray();
    }
    void Object(const char* name, const std::function<void()>& members) override
    {
        // The order matters: the key belongs to the object that follows, and the callback may nest
        // further objects before EndObject closes this one.
        writer.Key(name);
        writer.StartObject();
        members();
        writer.EndObject();
    }
    void Finish()
    {
        // This closes the object the constructor opened. Finish comes last, and the output string
        // is not read before it.
        writer.EndObject();
        writer.Finish();
    }

private:
    JsonStreamWriter writer;
};

// One body for both writers, so the two texts can differ only by how they are written, not by
// what.
struct Case {
    const char* what;
    std::function<void(Members&)> write;
};

std::string StreamText(const Case& item, const char* prefix)
{
    // The string already holds the prefix when the writer starts, so the result also shows whether
    // the writer appends or overwrites.
    CoreString out(prefix);
    StreamMembers members(out);
    item.write(members);
    members.Finish();
    // Built from data and size, so that a stray NUL in the output would take part in the
    // comparison.
    return std::string(out.data(), out.size());
}

std::string TreeText(const Case& item)
{
    TreeMembers members;
    item.write(members);
    return members.Text();
}

// Nested objects n deep, each with a member before and after the next level.
void Nest(Members& members, int32_t depth)
{
    // Depth 1 gives before 1, next {before 0, after x}, after x. The member after each nested
    // object shows whether the writer still knows, on its way out, that the outer level needs a
    // comma.
    members.Int32("before", depth);
    if (depth > 0)
        members.Object("next", [&] { Nest(members, depth - 1); });
    members.String("after", CoreString("x"));
}

TEST(JsonStreamWriterTest, WritesTheSameBytesAsTheDocumentsCompactText)
{
    const double infinity = std::numeric_limits<double>::infinity();
    std::string longText;
    // Each of the 3000 steps adds two characters, 6000 in all. Every seventh step adds a quote and
    // a newline, so escapes are spread over the whole length.
    for (int32_t index = 0; index < 3000; ++index)
        longText += (index % 7 == 0) ? "\"\n" : "ab";
    // Every byte a text can hold, each beside a plain one, so that an escape that eats or
    // repeats its neighbour shows.
    std::string everyByte;
    // The loop starts at 1 because a NUL would end the text early. The counter is wider than a
    // byte, so it can reach 256 and stop.
    for (int32_t byte = 1; byte < 256; ++byte) {
        everyByte += static_cast<char>(byte);
        everyByte += 'x';
    }

    const Case cases[] = {
        {"empty object", [](Members&) {}},
        {"integer edges",
         [](Members& m) {
             m.Int32("a", std::numeric_limits<int32_t>::min());
             m.Int32("b", std::numeric_limits<int32_t>::max());
             m.UInt32("c", std::numeric_limits<uint32_t>::max());
             m.Int64("d", std::numeric_limits<int64_t>::min());
             m.UInt64("e", std::numeric_limits<uint64_t>::max());
             m.UInt32("f", 0);
         }},
        {"doubles",
         [&](Members& m) {
             m.Double("tenth", 0.1);
             m.Double("one", 1.0);
             // The sign of a negative zero has to survive, although it compares equal to zero.
             m.Double("minus zero", -0.0);
             m.Double("huge", 1e308);
             m.Double("tiny", 5e-324);
             m.Double("long", 123456789012345680.0);
             m.Double("nan", std::numeric_limits<double>::quiet_NaN());
             m.Double("inf", infinity);
             m.Double("minus inf", -infinity);
         }},
        {"texts",
         [](Members& m) {
             m.String("empty", CoreString());
             m.String("escapes", CoreString("quote \" backslash \\ slash / tab \t newline \n \x01 \x1f \x7f"));
             // The first two escaped bytes form one valid UTF-8 character and the last is valid
             // nowhere; both writers have to treat each of them alike.
             m.String("utf-8 and a stray byte", CoreString("caf\xc3\xa9 \xff"));
             // The explicit length carries the NUL into the string; without it the literal would
             // end at "ab".
             m.String("cut at the zero", CoreString("ab\0cd", 5));
             m.String("na\"me", CoreString("the name is escaped too"));
         }},
        {"booleans, a repeated name, arrays",
         [](Members& m) {
             m.Bool("yes", true);
             m.Bool("no", false);
             // The same name a second time, with another value: both writers have to deal with the
             // repetition in the same way.
             m.Bool("yes", false);
             // An empty array and, below, an empty text between two others show whether commas
             // depend on the count of elements, not on their content.
             m.Strings("none", {});
             m.Strings("some", {CoreString("one"), CoreString(""), CoreString("t\"wo")});
         }},
        {"objects, empty and nested",
         [](Members& m) {
             m.Object("empty", [] {});
             m.Object("outer", [&] {
                 m.Int32("x", 1);
                 m.Object("inner", [&] { m.Double("y", 2.5); });
             });
         }},
        {"deeper than the inline levels", [](Members& m) { Nest(m, 3 * JsonStreamWriter::InlineLevels); }},
        {"longer than the first block", [&](Members& m) { m.String("long", CoreString(longText.c_str())); }},
        {"every byte, in a name and in a text",
         [&](Members& m) { m.String(everyByte.c_str(), CoreString(everyByte.c_str())); }},
        {"one byte to escape at every place of a run of plain ones",
         [](Members& m) {
             for (const char special : {'\x01', '\x1f', '"', '\\'}) {
                 // The special character moves through all 17 places, first and last included,
                 // with plain characters filling the rest. The names t0 to t16 come back for each
                 // of the four characters, so they repeat within the object.
                 for (size_t place = 0; place < 17; ++place) {
                     std::string text(17, 'a');
                     text[place] = special;
                     m.String(("t" + std::to_string(place)).c_str(), CoreString(text.c_str()));
                 }
             }
         }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        const std::string tree = TreeText(item);
        EXPECT_EQ(StreamText(item, ""), tree);
        // With a prefix the rest must be unchanged: what was in the string before must not lead to
        // a comma or any other extra byte.
        EXPECT_EQ(StreamText(item, "kept "), "kept " + tree);
    }
}

TEST(JsonStreamWriterTest, WritingGoesOnAfterAFinish)
{
    CoreString out;
    JsonStreamWriter writer(out);
    writer.StartArray();
    writer.UInt32(1);
    // Finish in the middle of an open array brings the output up to date without closing anything,
    // so the text so far is "[1".
    writer.Finish();
    EXPECT_EQ(std::string(out.c_str()), "[1");
    // The writer still knows that the array is open and has an element, so it puts the comma
    // before "two".
    writer.String("two");
    writer.EndArray();
    writer.Finish();
    EXPECT_EQ(std::string(out.c_str()), "[1,\"two\"]");
}

}  // namespace
