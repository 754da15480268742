// The script data object, log, colour and enabled-query calls on the fake runtime, as one table
// each: the colour texts, the modes of the log kinds, the context dropped off the main thread,
// and a data object asked for by a class name no script asset holds.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/threads/thread_identity.h"
#include "scripting/behaviour.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

using DebugLogBindingsTest = BindingTest;

// A text that does not parse is a normal answer here and not an exception: the call returns false
// and still writes the colour word.
TEST_F(DebugLogBindingsTest, ColourTextsParseOrFailWithEveryBitSet)
{
    // Digits fill the word from the low byte up: "#FF000080" is red FF, green 00, blue 00, alpha
    // 80, so the word is 0x800000FF. Short forms double each digit, so "#FF00" reads as FF, FF,
    // 00, 00 and gives 0x0000FFFF. Without alpha digits the alpha is FF.
    const struct {
        const char* text;
        bool parsed;
        uint32_t word;  // red in the low byte
    } cases[] = {
        {"#F00", true, 0xFF0000FFu},       {"#FF000080", true, 0x800000FFu}, {"#FF00", true, 0x0000FFFFu},
        {"#GG0000", false, 0xFFFFFFFFu},    {"teal", true, 0xFF808000u},      {"", false, 0xFFFFFFFFu},
        {"#12345", false, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        // The preset matches no row, so a call that fails without writing the word is caught too.
        uint32_t word = 0x12345678u;
        const int32_t parsed = Call<int32_t>("Engine.Core.ColorUtility::TryParseHtmlColor", Text(c.text), &word);
        // Only the low byte of the returned integer carries the answer, so the rest is masked off
        // before the comparison.
        EXPECT_EQ((parsed & 0xFF) != 0, c.parsed) << c.text;
        EXPECT_EQ(word, c.word) << c.text;
    }
    EXPECT_EQ(Raised(), "");
}

TEST_F(DebugLogBindingsTest, LogKindsReportTheirModesAndNameTheContextOnlyOnTheMainThread)
{
    Entity* context = MakeEntity("context");
    // Kinds outside 0 to 4, here 7 and -1, get the same mode as kind 1.
    const struct {
        int32_t kind;
        uint32_t mode;
    } cases[] = {{0, 256}, {1, 0x200000}, {2, 512}, {3, 1024}, {4, 0x20000}, {7, 0x200000}, {-1, 0x200000}};
    for (const auto& c : cases) {
        reports.Clear();
        Call<void>("Engine.Core.Debug::LogFromScript", c.kind, Text("a line"), WrapperOf(context));
        ASSERT_EQ(reports.Count(), 1u) << c.kind;
        // The bit 0x4000 is set on top of the kind's own mode for each kind in the table.
        EXPECT_EQ(reports.Reports()[0].mode, c.mode | 0x4000u) << c.kind;
        // Finding the text at position 0 is a prefix test, so the report may carry more after the
        // logged line.
        EXPECT_EQ(reports.Reports()[0].text.rfind("a line", 0), 0u);
        EXPECT_EQ(reports.Reports()[0].context, context->GetInstanceId());
    }

    reports.Clear();
    const uint32_t mainThread = GetMainThreadIdentity();
    // Moving the recorded identity by one makes the running thread look like another one, so no
    // real worker is needed. It is put back before the ASSERT, which could otherwise leave the
    // wrong identity behind for later tests.
    SetMainThreadIdentity(mainThread + 1);
    Call<void>("Engine.Core.Debug::LogFromScript", 2, Text("from a worker"), WrapperOf(context));
    SetMainThreadIdentity(mainThread);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].context, 0);
    EXPECT_EQ(Raised(), "");
}

TEST_F(DebugLogBindingsTest, ADataObjectOfAClassWithoutScriptAssetIsOneErrorAndNull)
{
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.ScriptableAsset::CreateInstanceByName", Text("NoSuchData")), nullptr);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.CountContaining({"NoSuchData"}), 1u);
    // A null class object also gives null, without an exception.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.ScriptableAsset::CreateInstance", ScriptObjectPtr{}), nullptr);
    EXPECT_EQ(Raised(), "");
}

TEST_F(DebugLogBindingsTest, ActiveAndEnabledIsTheManagerMembership)
{
    ScriptClassPtr mover = UserClass("Mover", behaviourBase);
    Behaviour* onActive = AddBehaviour(MakeEntity("active"), mover);
    Behaviour* onInactive = AddBehaviour(MakeEntity("inactive", false), mover);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Behaviour::IsActiveAndEnabled", WrapperOf(onActive)) & 0xFF, 1);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Behaviour::IsActiveAndEnabled", WrapperOf(onInactive)) & 0xFF, 0);
    // The entity stays active here, so the changed answer comes from the behaviour's own flag
    // alone.
    onActive->SetEnabled(false);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Behaviour::IsActiveAndEnabled", WrapperOf(onActive)) & 0xFF, 0);
    EXPECT_EQ(Raised(), "");
    // A transform is a live component but no behaviour, and the call treats such a receiver like a
    // missing one.
    Call<int32_t>("Engine.Core.Behaviour::IsActiveAndEnabled", WrapperOf(onActive->GetEntity()->GetTransform()));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

}  // namespace
