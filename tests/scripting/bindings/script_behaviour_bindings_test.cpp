/*
 * Calls the native entry points behind Engine.Core.ScriptBehaviour through the fixture's Call and
 * checks what they return, raise, report and leave in the scheduler. The tests share two
 * behaviours of one script class, one on an active entity and one on an inactive entity.
 * Exceptions are read back with Raised or RaisedKind straight after the call that caused them,
 * while errors that are only logged are looked up in reports.
 */
#include <gtest/gtest.h>

#include <string>

#include "objects/entity.h"
#include "scripting/behaviour.h"
#include "scripting/script_delayed_call.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

constexpr const char* NullArgument = "NullReferenceException: A required argument is null";
constexpr const char* StartRefused = "ArgumentException: Coroutines can only be started on a script behaviour";
constexpr const char* StopRefused = "ArgumentException: Coroutines can only be stopped on a script behaviour";

class ScriptBehaviourBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the lines below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        mover = ScriptClassNamed("Mover");
        CountingMethod(mover, "Tick");
        lit = MakeEntity("Lit");
        behaviour = AddBehaviour(lit, mover);
        dark = MakeEntity("Dark", false);
        darkBehaviour = AddBehaviour(dark, mover);
        // Cleared last, so tests can compare report counts with absolute numbers.
        reports.Clear();
    }
    static std::string Behaviours(const char* entry) { return std::string("Engine.Core.ScriptBehaviour::") + entry; }

    ScriptClassPtr mover = nullptr;
    Entity* lit = nullptr;
    Behaviour* behaviour = nullptr;
    Entity* dark = nullptr;
    Behaviour* darkBehaviour = nullptr;
};

}  // namespace

TEST_F(ScriptBehaviourBindingsTest, RepeatRatesAreZeroOrAboveTheThreshold)
{
    // Later counts are compared with this one, so entries already in the scheduler do not matter.
    const uint32_t before = scheduler->EntryCount();
    Call<void>(Behaviours("InvokeRepeating").c_str(), WrapperOf(behaviour), Text("Tick"), 0.5f, 0.0f);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(scheduler->EntryCount(), before + 1);
    // The minimum itself is among the refused rates, so a rate other than zero has to be strictly
    // greater than it. The count staying at before + 1 shows that a refused call adds no entry.
    for (float rate : {ScriptDelayedInvoke::MinimumRepeatRate, ScriptDelayedInvoke::MinimumRepeatRate / 2, -1.0f}) {
        Call<void>(Behaviours("InvokeRepeating").c_str(), WrapperOf(behaviour), Text("Tick"), 0.5f, rate);
        EXPECT_EQ(RaisedKind(), "EngineException") << rate;
        EXPECT_EQ(scheduler->EntryCount(), before + 1) << rate;
    }
    // The entry accepted with rate zero is still pending after the three refused calls.
    EXPECT_TRUE(Call<int32_t>(Behaviours("IsInvoking").c_str(), WrapperOf(behaviour), Text("Tick")));

    // Cancelling a name without an entry is no error and leaves the entry for Tick alone.
    Call<void>(Behaviours("CancelInvoke").c_str(), WrapperOf(behaviour), Text("NeverInvoked"));
    EXPECT_EQ(scheduler->EntryCount(), before + 1);
    Call<void>(Behaviours("CancelInvoke").c_str(), WrapperOf(behaviour), Text("Tick"));
    EXPECT_EQ(scheduler->EntryCount(), before);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptBehaviourBindingsTest, CoroutineArgumentsAreTestedBeforeTheReceiver)
{
    ScriptObjectPtr coroutine = fake.NewObject(coroutineClass);  // holds no record
    // Receiver and argument are both null here, and the text tells which was tested first: a null
    // argument has its own message, while a null receiver gives an empty one, as the last call of
    // this test shows.
    Call<ScriptObjectPtr>(Behaviours("StartCoroutineByName").c_str(), nullptr, NullText(), nullptr);
    EXPECT_EQ(Raised(), NullArgument);
    Call<ScriptObjectPtr>(Behaviours("StartCoroutine").c_str(), nullptr, nullptr);
    EXPECT_EQ(Raised(), NullArgument);
    Call<void>(Behaviours("StopCoroutineByEnumerator").c_str(), nullptr, nullptr);
    EXPECT_EQ(Raised(), NullArgument);
    // The receiver is valid this time. A coroutine object without a record is refused in the same
    // way as a null argument.
    Call<void>(Behaviours("StopCoroutine").c_str(), WrapperOf(behaviour), coroutine);
    EXPECT_EQ(Raised(), NullArgument);
    Call<ScriptObjectPtr>(Behaviours("StartCoroutineByName").c_str(), nullptr, Text("Run"), nullptr);
    EXPECT_EQ(Raised(), "NullReferenceException: ");
}

TEST_F(ScriptBehaviourBindingsTest, OnlyScriptBehavioursRunCoroutines)
{
    // A transform's wrapper is neither null nor dead, so the call gets past the null tests and is
    // refused for the kind of its receiver.
    ScriptObjectPtr notABehaviour = WrapperOf(lit->GetTransform());
    ScriptObjectPtr enumeratorObject = fake.NewObject(root);
    Call<ScriptObjectPtr>(Behaviours("StartCoroutine").c_str(), notABehaviour, enumeratorObject);
    EXPECT_EQ(Raised(), StartRefused);
    Call<ScriptObjectPtr>(Behaviours("StartCoroutineByName").c_str(), notABehaviour, Text("Run"), nullptr);
    EXPECT_EQ(Raised(), StartRefused);
    Call<void>(Behaviours("StopCoroutineByEnumerator").c_str(), notABehaviour, enumeratorObject);
    EXPECT_EQ(Raised(), StopRefused);
}

TEST_F(ScriptBehaviourBindingsTest, StartingOnAnInactiveEntityGivesNullAndOneError)
{
    // Run is added to the class first, so a missing method cannot be the reason for the null
    // result.
    AddMethod(mover, "Run", {}, enumerator);
    EXPECT_EQ(Call<ScriptObjectPtr>(Behaviours("StartCoroutineByName").c_str(), WrapperOf(darkBehaviour), Text("Run"),
                                    nullptr),
              nullptr);
    EXPECT_EQ(Raised(), "");
    // Has to be an ASSERT: the next line reads the first report, which does not exist if nothing
    // was reported.
    ASSERT_EQ(ReportsOfMode(ReportMode::Error), 1u);
    EXPECT_NE(reports.Reports()[0].text.find("Dark"), std::string::npos) << reports.Reports()[0].text;
}

TEST_F(ScriptBehaviourBindingsTest, TheGuiFlagIsTheBehavioursOwn)
{
    // 0x100 is 256, not zero as an int, but its low byte is 0x00, so the flag reads false.
    Call<void>(Behaviours("SetGuiFlag").c_str(), WrapperOf(behaviour), 0x100);  // only the low byte counts
    EXPECT_FALSE(behaviour->GuiFlag());
    Call<void>(Behaviours("SetGuiFlag").c_str(), WrapperOf(behaviour), 1);
    EXPECT_TRUE(Call<int32_t>(Behaviours("GetGuiFlag").c_str(), WrapperOf(behaviour)));
}
