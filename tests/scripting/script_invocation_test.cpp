/*
 * Checks how an invocation collects arguments, decides whether a call may be made, and hands back
 * results and exceptions. The runtime is a fake whose methods are C++ lambdas, so a test sees
 * directly which target and arguments arrived. Most checks then compare three things: the returned
 * value, the number of runtime calls counted by the fake, and the captured reports. The last test
 * uses a fixture with the core script classes instead, because it looks its method up by assembly,
 * namespace and class name.
 */
#include "scripting/script_invocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"
#include "tests/scripting/core_classes_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// The three user classes give argument checks their cases: an exact class, a class derived from
// it, and one unrelated to both.
class ScriptInvocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The classes below are created through the fake runtime, so a failed install has to end
        // SetUp here.
        ASSERT_TRUE(fake.Install());
        user = fake.AddImage("User");
        base = fake.AddClass(user, "", "Base", fake.CoreClass("Object"));
        derived = fake.AddClass(user, "", "Derived", base);
        other = fake.AddClass(user, "", "Other", fake.CoreClass("Object"));
        intType = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
    }

    // The method is added to base whatever the test is about, so a lookup that starts at derived
    // has to climb to find it. Anything the body captures by reference must outlive the last call.
    ScriptMethodHandle Method(const char* name, bool isStatic, std::vector<ScriptTypePtr> parameters,
                              ScriptFakeBody body)
    {
        ScriptFakeMethodDeclaration declaration;
        declaration.isStatic = isStatic;
        declaration.parameters = std::move(parameters);
        declaration.body = std::move(body);
        return ScriptMethodHandles::FromMethod(fake.AddMethod(base, name, declaration));
    }

    // Declared before the fake and so destroyed after it: the capture is still in place while the
    // runtime goes away.
    ReportCapture reports;
    ScriptFakeRuntime fake;
    ScriptImagePtr user = nullptr;
    ScriptClassPtr base = nullptr;
    ScriptClassPtr derived = nullptr;
    ScriptClassPtr other = nullptr;
    ScriptTypePtr intType = nullptr;
};

// Arguments of value kinds arrive as pointers to their storage, so the number is copied out from
// behind the pointer. An object argument is the pointer itself and cannot be read this way.
int32_t IntAt(void** arguments, int index)
{
    int32_t value = 0;
    std::memcpy(&value, arguments[index], sizeof(value));
    return value;
}

}  // namespace

TEST_F(ScriptInvocationTest, ArgumentsReachTheMethodAndTheSecondTargetStandsIn)
{
    void* seenTarget = nullptr;
    int32_t seenSum = 0;
    ScriptFakeRuntime* runtime = &fake;
    ScriptMethodHandle add = Method("Add", false, {intType, intType},
                                    [&](void* target, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
                                        seenTarget = target;
                                        seenSum = IntAt(arguments, 0) + IntAt(arguments, 1);
                                        // Returning an object lets the test tell a completed call
                                        // from a refused one, which gives null.
                                        return runtime->NewObject(runtime->CoreClass("Object"));
                                    });
    ScriptObjectPtr second = fake.NewObject(base);
    ScriptInvocation invocation(add);
    // The target is left unset, so the call falls back to this object.
    invocation.secondTarget = second;
    // A push returns the index its argument received, counting from 0.
    EXPECT_EQ(invocation.PushInt(40), 0);
    EXPECT_EQ(invocation.PushInt(2), 1);
    // Starts as a non-null value on purpose: the null seen after the call proves that Invoke
    // resets it when nothing is thrown.
    ScriptObjectPtr exception = second;
    EXPECT_NE(invocation.Invoke(&exception), nullptr);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(seenTarget, second);
    EXPECT_EQ(seenSum, 42);

    ScriptObjectPtr first = fake.NewObject(base);
    // The second target is still set here, so seeing the first object shows that target takes
    // precedence when both exist.
    invocation.target = first;
    invocation.Invoke(nullptr);
    EXPECT_EQ(seenTarget, first);
}

TEST_F(ScriptInvocationTest, ThrowingMethodGivesNullAndOneReportNamingTheContext)
{
    ScriptFakeRuntime* runtime = &fake;
    // The body sets an exception and also returns an object. The null results below show that the
    // exception overrides the returned object.
    ScriptMethodHandle fail = Method("Fail", true, {}, [runtime](void*, void**, ScriptObjectPtr* exception) {
        *exception = runtime->NewException("System", "InvalidOperationException", "no");
        return runtime->NewObject(runtime->CoreClass("Object"));
    });
    ScriptInvocation invocation(fail);
    invocation.context = 77;
    ScriptObjectPtr exception = nullptr;
    EXPECT_EQ(invocation.Invoke(&exception), nullptr);
    EXPECT_NE(exception, nullptr);
    // The typed calls turn a thrown exception into false and 0, so a caller who must tell failure
    // from a real zero has to look at the exception.
    EXPECT_FALSE(invocation.InvokeBool(&exception));
    EXPECT_EQ(invocation.InvokeInt(&exception), 0);
    // One report for each of the three calls so far, Invoke, InvokeBool and InvokeInt.
    ASSERT_EQ(reports.Count(), 3u);
    for (const ReportCapture::Entry& entry : reports.Reports()) {
        EXPECT_EQ(entry.mode, ReportMode::ScriptException);
        EXPECT_EQ(entry.context, 77);
    }

    reports.Clear();
    // Switches off the report alone; the exception is still handed to the caller and the result
    // stays null.
    invocation.logExceptions = false;
    EXPECT_EQ(invocation.Invoke(&exception), nullptr);
    EXPECT_NE(exception, nullptr);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptInvocationTest, BoxedResultsAreReadThroughTheLayout)
{
    ScriptFakeRuntime* runtime = &fake;
    // A value class with one slot stands for the boxed number.
    ScriptClassPtr boxedInt = fake.AddClass(user, "", "BoxedInt", nullptr, ScriptFakeClassDeclaration{.isValueType = true});
    fake.AddField(boxedInt, "value", intType);
    ScriptMethodHandle seven = Method("Seven", true, {}, [runtime, boxedInt](void*, void**, ScriptObjectPtr*) {
        ScriptObjectPtr boxed = runtime->NewObject(boxedInt);
        const int32_t value = 7;
        // The number is stored at the address the object layout gives for boxed values, which is
        // where the typed calls must look for it.
        std::memcpy(ScriptLayoutBoxedValue(GetScriptObjectLayout(), boxed), &value, sizeof(value));
        return boxed;
    });
    ScriptInvocation invocation(seven);
    EXPECT_EQ(invocation.InvokeInt(nullptr), 7);
    // The same box holding 7 is read as a truth value, and a number other than zero counts as
    // true.
    EXPECT_TRUE(invocation.InvokeBool(nullptr));
}

TEST_F(ScriptInvocationTest, ThirteenthArgumentIsRefusedAndTheCallIsNotMade)
{
    ScriptMethodHandle many = Method("Many", true, std::vector<ScriptTypePtr>(12, intType),
                                     [](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr { return nullptr; });
    ScriptInvocation invocation(many);
    // Fills indexes 0 to 11. Reaching the limit exactly is allowed, as the IsBad check after the
    // loop shows.
    for (int32_t i = 0; i < ScriptInvocation::MaxArguments; ++i)
        EXPECT_EQ(invocation.PushInt(i), i);
    EXPECT_FALSE(invocation.IsBad());
    // The refused pushes give -1 and null, mark the invocation as bad and leave the count at 12,
    // so nothing is stored past the last slot.
    EXPECT_EQ(invocation.PushInt(12), -1);
    EXPECT_EQ(invocation.PushString("thirteen"), nullptr);
    EXPECT_TRUE(invocation.IsBad());
    EXPECT_EQ(invocation.ArgumentCount(), 12);
    fake.ClearCalls();
    EXPECT_EQ(invocation.Invoke(nullptr), nullptr);
    EXPECT_EQ(invocation.InvokeChecked(nullptr), nullptr);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::Invoke), 0u);
    // Two pushes and two calls were refused, yet two reports are expected for the whole test.
    EXPECT_EQ(reports.Count(), 2u);
    // A new start clears the mark.
    invocation.Init(many);
    EXPECT_FALSE(invocation.IsBad());
}

TEST_F(ScriptInvocationTest, CheckReportsOnlyATargetMismatch)
{
    auto none = [](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr { return nullptr; };
    ScriptMethodHandle staticTakesBase = Method("S", true, {ScriptFakeRuntime::TypeOf(base)}, none);
    ScriptMethodHandle instanceNoArgs = Method("I", false, {}, none);
    ScriptObjectPtr target = fake.NewObject(base);

    // One row of the table: what the invocation is given, whether Check accepts it, and how many
    // reports Check makes.
    struct Case {
        ScriptMethodHandle method;
        ScriptObjectPtr target;
        ScriptClassPtr argumentClass;  // null: no argument
        bool passes;
        size_t reports;
    };
    const Case cases[] = {
        {staticTakesBase, nullptr, derived, true, 0},
        {staticTakesBase, nullptr, base, true, 0},
        {staticTakesBase, nullptr, other, false, 0},   // not derived: silent
        {staticTakesBase, nullptr, nullptr, false, 0}, // wrong count: silent
        {staticTakesBase, target, base, false, 1},     // static with a target
        {instanceNoArgs, nullptr, nullptr, false, 1},  // instance without one
        {instanceNoArgs, target, nullptr, true, 0},
        {ScriptMethodHandle{}, nullptr, nullptr, false, 1},
    };
    for (const Case& c : cases) {
        reports.Clear();
        // A new invocation for each row, so that no argument or mark carries over from the row
        // before.
        ScriptInvocation invocation;
        invocation.InitWithTarget(c.target, c.method);
        // Rows without an argument class push nothing. For staticTakesBase that leaves 0 arguments
        // against 1 parameter, which is the wrong-count case.
        if (c.argumentClass != nullptr)
            invocation.PushCheckedObject(fake.NewObject(c.argumentClass));
        fake.ClearCalls();
        EXPECT_EQ(invocation.Check(), c.passes);
        // Read before InvokeChecked runs, so the number belongs to Check alone.
        EXPECT_EQ(reports.Count(), c.reports);
        invocation.InvokeChecked(nullptr);
        // A passing row reaches the runtime once and a failing row never does, so InvokeChecked
        // has to agree with Check.
        EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::Invoke), c.passes ? 1u : 0u);
    }
}

TEST_F(ScriptInvocationTest, CopyPointsValueKindsAtItsOwnSlots)
{
    ScriptInvocation source;
    // Indexes 0 to 3 are value kinds kept in the invocation's own slots; 4 is an object reference
    // and 5 the address of a caller's variable.
    source.PushInt(5);
    source.PushInt8(-3);
    source.PushPair(1, 2);
    source.PushFloat(1.5f);
    ScriptObjectPtr object = fake.NewObject(base);
    source.PushObject(object);
    int32_t out = 0;
    source.PushOut(&out);

    ScriptInvocation copy;
    copy.CopyFrom(source);
    // Copying onto itself must change nothing; the checks below run on the result of both copies.
    copy.CopyFrom(copy);
    ASSERT_EQ(copy.ArgumentCount(), 6);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_NE(copy.Arguments()[i], source.Arguments()[i]) << i;
        // Compares the full 8 bytes of a slot, which covers both halves of the pair and also the
        // bytes behind a shorter value.
        EXPECT_EQ(std::memcmp(copy.Arguments()[i], source.Arguments()[i], 8), 0) << i;
        EXPECT_EQ(copy.KindAt(i), source.KindAt(i));
    }
    EXPECT_EQ(IntAt(copy.Arguments(), 0), 5);
    // The 8-bit value was widened with its sign. A lone byte FD followed by zeros would read as
    // 253 here.
    EXPECT_EQ(IntAt(copy.Arguments(), 1), -3);
    EXPECT_EQ(copy.Arguments()[4], object);
    // The out address is copied unchanged, so source and copy both refer to the same variable.
    EXPECT_EQ(copy.Arguments()[5], &out);
    // Changing the source afterwards does not reach the copy.
    *static_cast<int32_t*>(source.Arguments()[0]) = 9;
    EXPECT_EQ(IntAt(copy.Arguments(), 0), 5);
}

TEST_F(ScriptInvocationTest, ClampAndLookups)
{
    auto none = [](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr { return nullptr; };
    ScriptMethodHandle one = Method("One", false, {intType}, none);
    ScriptInvocation invocation(one);
    invocation.PushInt(1);
    invocation.PushInt(2);
    // Two arguments were pushed for a method with one parameter; the clamp drops the surplus and
    // returns the new count.
    EXPECT_EQ(invocation.ClampArgumentCount(), 1);
    EXPECT_EQ(invocation.ArgumentCount(), 1);

    ScriptInvocation forObject;
    // The object is of the derived class while the method sits on base, so the lookup by name must
    // include parent classes.
    forObject.InitForObject(fake.NewObject(derived), "One");
    EXPECT_EQ(forObject.method, one);
    // The limit class itself is not searched: the walk from derived stops before base, where the
    // method is. A null limit lets it run up the whole chain.
    EXPECT_EQ(ScriptClass::FindMethodBelow("One", derived, base).method, nullptr);
    EXPECT_EQ(ScriptClass::FindMethodBelow("One", derived, nullptr), one);
    EXPECT_TRUE(ScriptClass::FindMethodAny(nullptr, "One").IsEmpty());

    ScriptClassPtr marked = fake.AddClass(user, "", "Marked", derived, ScriptFakeClassDeclaration{.isGeneric = true});
    ScriptClassPtr leaf = fake.AddClass(user, "", "Leaf", marked, ScriptFakeClassDeclaration{.isDelegate = true});
    // The chain is leaf, marked, derived, base. The delegate and generic flags make the first two
    // get skipped, which leaves derived.
    EXPECT_EQ(ScriptClass::SkipMarkedBases(leaf, base), derived);
    // The limit ends the skipping even when that class carries a flag itself.
    EXPECT_EQ(ScriptClass::SkipMarkedBases(leaf, marked), marked);
}

// ---- static methods by assembly and class name ----

namespace {

using ScriptInvocationStaticTest = CoreClassesFixture;

}  // namespace

TEST_F(ScriptInvocationStaticTest, InitStaticFindsTheMethodThroughTheScriptCore)
{
    std::string received;
    std::map<int32_t, ScriptFakeMethodDeclaration> declared;
    // The key selects which core method gets this body; the handle comparison below confirms it is
    // the one recorded as the data path method.
    declared[116] = Static({stringType}, [&received](void*, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
        received = TextArgument(arguments, 0);
        return nullptr;
    });
    Build(std::move(declared));

    ScriptInvocation invocation;
    invocation.InitStatic(ScriptCore::CoreAssemblyName, "Engine.Core", "ScriptSupport", "SetDataPath");
    // Fatal, because the comparison and the call after it need a method that was found.
    ASSERT_FALSE(invocation.method.IsEmpty());
    EXPECT_EQ(invocation.method.method, CoreScriptClasses::Current()->DataPathMethod().method);
    invocation.PushString("/game/data/");
    EXPECT_EQ(invocation.InvokeChecked(nullptr), nullptr);
    EXPECT_EQ(received, "/game/data/");

    // Each row spoils one part of the lookup that succeeded above and keeps the others valid.
    struct Missing {
        const char* assembly;
        const char* className;
        const char* method;
    };
    const Missing missing[] = {
        {ScriptCore::CoreAssemblyName, "ScriptSupport", "NoSuchMethod"},
        {ScriptCore::CoreAssemblyName, "NoSuchClass", "SetDataPath"},
        {"Unlisted.dll", "ScriptSupport", "SetDataPath"},
        {"../EngineCore.dll", "ScriptSupport", "SetDataPath"},  // never reaches the runtime
    };
    for (const Missing& m : missing) {
        // The invocation is reused and still holds the method from before, so an empty handle also
        // proves that a failed lookup clears the old one.
        invocation.InitStatic(m.assembly, "Engine.Core", m.className, m.method);
        EXPECT_TRUE(invocation.method.IsEmpty()) << m.assembly << " " << m.className << " " << m.method;
    }
    // A failed lookup is silent; the caller learns of it only from the empty method.
    EXPECT_EQ(reports.Count(), 0u);
}
