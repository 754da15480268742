/*
 * Checks the table of runtime entries, the rules an object layout must meet, and the readers that
 * find lengths, elements and native pointers by layout offsets. A table and a layout go in
 * together through InstallScriptRuntimeApi and are then read back through GetScriptRuntimeApi and
 * GetScriptObjectLayout as shared state. A second install is refused, so a test that installs
 * needs to start with nothing installed. The wrapper pointer offset is the one part of the layout
 * set afterwards, once the field that gives it is known.
 */
#include "platform/script_runtime/script_runtime_api.h"

#include <gtest/gtest.h>

#include "platform/script_fake/script_fake_runtime.h"
#include "tests/support/report_capture.h"

namespace {

// A layout that passes every rule (Mono's on x86-64).
ScriptObjectLayout MonoLikeLayout()
{
    // With 8-byte words the header takes bytes 0 to 15, so contents start at 16 or later. The
    // string length fills bytes 16 to 19, which is why the characters may start at 20. Offsets not
    // assigned here keep their defaults.
    ScriptObjectLayout layout;
    layout.objectHeaderSize = 16;
    layout.stringLengthOffset = 16;
    layout.stringCharsOffset = 20;
    layout.arrayLengthOffset = 24;
    layout.arrayDataOffset = 32;
    layout.boxedValueOffset = 16;
    layout.referenceElementSize = 8;
    layout.classRecordClassOffset = 0;
    return layout;
}

}  // namespace

TEST(ScriptRuntimeApiTest, EntryNamesFollowTheTable)
{
    EXPECT_STREQ(ScriptRuntimeEntryName(ScriptRuntimeEntry::SetDirectories), "SetDirectories");
    EXPECT_STREQ(ScriptRuntimeEntryName(ScriptRuntimeEntry::StringToUtf8), "StringToUtf8");
    EXPECT_STREQ(ScriptRuntimeEntryName(ScriptRuntimeEntry::EndWalk), "EndWalk");
    EXPECT_STREQ(ScriptRuntimeEntryName(ScriptRuntimeEntry::Count), "?");
    // Every entry is a pointer-sized word of the table.
    EXPECT_EQ(sizeof(ScriptRuntimeApi), ScriptRuntimeEntryCount * sizeof(void*));
}

TEST(ScriptRuntimeApiTest, UnsoundLayoutsAreRefusedWithTheirRule)
{
    struct Case {
        const char* name;
        // Changes one field of an otherwise sound layout, so that a refusal can only come from the
        // rule named by the case. A lambda without captures converts to this plain pointer.
        void (*spoil)(ScriptObjectLayout&);
    };
    // The values sit just outside each rule: a header of 12 is not a multiple of 8, characters at
    // 18 would overlap a length stored in bytes 16 to 19, and a class word at 16 is the first byte
    // past the header.
    const Case cases[] = {
        {"header of a word and a half", [](ScriptObjectLayout& l) { l.objectHeaderSize = 12; }},
        {"no header", [](ScriptObjectLayout& l) { l.objectHeaderSize = 0; }},
        {"string length in header", [](ScriptObjectLayout& l) { l.stringLengthOffset = 8; }},
        {"units over length", [](ScriptObjectLayout& l) { l.stringCharsOffset = 18; }},
        {"array length in header", [](ScriptObjectLayout& l) { l.arrayLengthOffset = 12; }},
        {"elements over length", [](ScriptObjectLayout& l) { l.arrayDataOffset = 24; }},
        {"boxed value in header", [](ScriptObjectLayout& l) { l.boxedValueOffset = 8; }},
        {"4-byte references", [](ScriptObjectLayout& l) { l.referenceElementSize = 4; }},
        {"wrapper pointer in header", [](ScriptObjectLayout& l) { l.wrapperNativePointerOffset = 8; }},
        {"unaligned wrapper pointer", [](ScriptObjectLayout& l) { l.wrapperNativePointerOffset = 20; }},
        {"class word past the header", [](ScriptObjectLayout& l) { l.classWordOffset = 16; }},
        {"unaligned class word", [](ScriptObjectLayout& l) { l.classWordOffset = 4; }},
        {"unaligned class in its record", [](ScriptObjectLayout& l) { l.classRecordClassOffset = 4; }},
        {"class before its record", [](ScriptObjectLayout& l) { l.classRecordClassOffset = -8; }},
    };
    // Starts non-null so that the check after the sound layout proves success writes null here,
    // not merely that nothing was written.
    const char* why = "unset";
    EXPECT_TRUE(ScriptObjectLayoutIsSound(MonoLikeLayout(), &why));
    EXPECT_EQ(why, nullptr);
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ScriptObjectLayout layout = MonoLikeLayout();
        item.spoil(layout);
        EXPECT_FALSE(ScriptObjectLayoutIsSound(layout, &why));
        EXPECT_NE(why, nullptr);
    }
}

TEST(ScriptRuntimeApiTest, InstallRefusesAnIncompleteTableASecondInstallAndAnUnsoundLayout)
{
    ReportCapture reports;
    ScriptFakeRuntime fake;

    // A copy with one entry cleared; the fake's own table stays complete for the installs below.
    ScriptRuntimeApi incomplete = fake.Api();
    incomplete.SetArrayRef = nullptr;
    EXPECT_FALSE(InstallScriptRuntimeApi(incomplete, ScriptFakeRuntime::Layout()));
    EXPECT_EQ(reports.CountContaining({"no entry for SetArrayRef"}), 1u);

    ScriptObjectLayout unsound = ScriptFakeRuntime::Layout();
    unsound.referenceElementSize = 4;
    EXPECT_FALSE(InstallScriptRuntimeApi(fake.Api(), unsound));
    // Neither refusal may leave anything behind, or the install that follows would count as a
    // second one.
    EXPECT_FALSE(ScriptRuntimeApiInstalled());

    ASSERT_TRUE(fake.Install());
    EXPECT_EQ(GetScriptObjectLayout(), ScriptFakeRuntime::Layout());
    EXPECT_FALSE(InstallScriptRuntimeApi(fake.Api(), ScriptFakeRuntime::Layout()));
    EXPECT_EQ(reports.CountContaining({"installed already"}), 1u);
}

TEST(ScriptRuntimeApiTest, WrapperOffsetIsSetOnceKnownAndAnUnsoundOneIsRefused)
{
    ReportCapture reports;
    ScriptFakeRuntime fake;
    ASSERT_TRUE(fake.Install());
    EXPECT_EQ(GetScriptObjectLayout().wrapperNativePointerOffset, 0u);

    SetScriptWrapperNativePointerOffset(32);
    EXPECT_EQ(GetScriptObjectLayout().wrapperNativePointerOffset, 32u);
    SetScriptWrapperNativePointerOffset(8);  // inside the fake's 24-byte header
    // A refused offset leaves the earlier one in force. The offset 32 was accepted because it is a
    // multiple of 8 and lies past the header.
    EXPECT_EQ(GetScriptObjectLayout().wrapperNativePointerOffset, 32u);
    EXPECT_EQ(reports.Count(), 1u);
}

TEST(ScriptRuntimeApiTest, LayoutReadersFindTheFakesWordsAtItsOffsets)
{
    ScriptFakeRuntime fake;
    ASSERT_TRUE(fake.Install());
    const ScriptRuntimeApi& api = GetScriptRuntimeApi();
    // Has to refer to the installed layout itself, since the wrapper offset set further down is
    // expected to show through it.
    const ScriptObjectLayout& layout = GetScriptObjectLayout();

    // Six bytes of UTF-8 but five UTF-16 units, so the length of 5 shows that units are counted.
    // The second hex escape ends at 'l', which is no hex digit.
    ScriptStringPtr text = api.NewString("h\xC3\xA9llo");
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(ScriptLayoutStringLength(layout, text), 5);
    EXPECT_EQ(std::u16string(ScriptLayoutStringChars(layout, text), 5), u"h\u00E9llo");

    ScriptArrayPtr array = api.NewArray(api.CurrentDomain(), fake.CoreClass("Int32"), 3);
    EXPECT_EQ(ScriptLayoutArrayLength(layout, array), 3u);
    EXPECT_EQ(api.ArrayLength(array), 3u);
    // The two calls take index and element size in opposite order: both ask for element 2 of
    // 4-byte elements, which is 8 bytes past the first.
    EXPECT_EQ(ScriptLayoutArrayElement(layout, array, 2, 4), api.ArrayElementAddressChecked(array, 4, 2));

    // The wrapper's native pointer lives at the offset the core assembly's base class gives.
    ScriptClassPtr base = fake.AddClass(fake.AddImage("Engine.Core"), "Engine.Core", "Object", nullptr);
    ScriptFieldPtr pointerField = fake.AddField(base, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
    ScriptObjectPtr wrapper = api.NewObject(api.CurrentDomain(), base);
    int native = 0;
    // While the offset is still zero the reader gives null and does not hand out the object's
    // first word.
    EXPECT_EQ(ScriptLayoutWrapperNativePointer(layout, wrapper), nullptr);
    // Must come before the pointer is stored, as the setter finds its place through this offset.
    SetScriptWrapperNativePointerOffset(api.FieldOffset(pointerField));
    ScriptLayoutSetWrapperNativePointer(layout, wrapper, &native);
    // Reads the word through the field and not through the layout, so the stored position is
    // confirmed independently.
    EXPECT_EQ(fake.FieldWord(wrapper, pointerField), &native);
    EXPECT_EQ(ScriptLayoutWrapperNativePointer(layout, wrapper), &native);
}
