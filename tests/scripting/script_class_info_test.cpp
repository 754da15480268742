// Script class info on the fake runtime: the status of each kind of class, the method table
// (the most derived method of a name, coroutines by slot, parameters where none are allowed,
// the built-in checkers), message methods against each message's parameter type, the traits,
// the default execution order asked of the class query, the attribute hook, the status texts
// and the registry's release of the last outside reference.

#include "scripting/script_class_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/message_table.h"
#include "core/log/log.h"
#include "objects/non_object_types.h"
#include "scripting/script_asset.h"
#include "scripting/script_class_query.h"
#include "tests/scripting/script_world_fixture.h"

namespace {

// The report mode of a script method that is refused. Counting by mode keeps refusals apart from
// the deprecation warning, which comes with mode 0x200.
constexpr uint32_t MethodErrorMode = 0x804;

// Adds class records that live as long as the test. Make builds a new record on each call, even
// for a class that already has one, so a test can compare records made under different conditions.
class ScriptClassInfoTest : public ScriptWorldTest {
protected:
    void TearDown() override
    {
        // The records are released while the script world still stands, so this loop has to stay
        // ahead of the base teardown.
        for (ScriptClassInfo* info : made)
            info->Release();
        ScriptWorldTest::TearDown();
    }
    // A record made for the test and released at its end.
    ScriptClassInfo& Make(ScriptClassPtr klass, int32_t executionOrder = 5)
    {
        // The record has no owner object. The default order of 5 is not zero, so the class query
        // is left out of tests that are not about it. The vector holds pointers, so a returned
        // reference stays good when more records are added.
        made.push_back(ScriptClassInfo::Create(klass, nullptr, executionOrder));
        return *made.back();
    }
    // The message id of a name; -1 when the table has none.
    static int32_t MessageId(const char* name)
    {
        // A message's method sits at FixedSlotCount plus this id in a record's method table, so
        // callers must rule out -1 before using it as an index.
        const MessageTable& table = MessageTable::Get();
        for (int32_t id = 0; id < table.MessageCount(); ++id)
            if (std::string(table.GetMessageName(id)) == name)
                return id;
        return -1;
    }

    // One reference is held for each entry and given back in TearDown.
    std::vector<ScriptClassInfo*> made;
};

}  // namespace

TEST_F(ScriptClassInfoTest, StatusFollowsTheTestOrderAndOnlyUsableClassesGetATable)
{
    struct Case {
        const char* name;
        ScriptClassPtr klass;
        int32_t status;
    };
    const ScriptClassPtr abstractScript = UserClass("Abstract", behaviourBase, {.isAbstract = true});
    // Abstract wins over the refusal tests, which win over the bases.
    const ScriptClassPtr abstractRefused =
        UserClass("AbstractRefused", behaviourBase, {.isAbstract = true, .isGeneric = true});
    // These two are refused for different reasons, one generic and one a delegate, and under
    // different bases, yet both must end with status -6.
    const ScriptClassPtr refusedB = UserClass("RefusedB", behaviourBase, {.isGeneric = true});
    const ScriptClassPtr refusedC = UserClass("RefusedC", secondBase, {.isDelegate = true});
    const ScriptClassPtr script = UserClass("Player", behaviourBase);
    const ScriptClassPtr asset = UserClass("Settings", secondBase);
    const ScriptClassPtr plain = UserClass("Helper", root);
    // All seven classes get an Update, so an empty table further down can only come from the
    // status and not from a lack of methods.
    for (ScriptClassPtr klass : {abstractScript, abstractRefused, refusedB, refusedC, script, asset, plain})
        AddMethod(klass, "Update");
    // Only 0 and 1 are usable here: 0 for the behaviour base and 1 for the second base. The
    // negative values say why a class cannot be used.
    const Case cases[] = {
        {"no class", nullptr, -7},        {"abstract", abstractScript, -4}, {"abstract and refused", abstractRefused, -4},
        {"test B", refusedB, -6},         {"test C", refusedC, -6},         {"behaviour base", script, 0},
        {"second base", asset, 1},        {"neither base", plain, -2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const ScriptClassInfo& info = Make(test.klass);
        EXPECT_EQ(info.status, test.status);
        EXPECT_EQ(info.klass, test.klass);
        // The class is kept even when it is refused, and stays null for the case without a class.
        EXPECT_EQ(info.registryClass, test.klass);
        EXPECT_EQ(info.ReferenceCount(), 1);
        if (ScriptClassInfo::IsValidStatus(test.status)) {
            // A usable class gets a table of full size, fixed slots first and then one per
            // message, whether or not it has the methods. The check is an ASSERT because the next
            // line indexes the table.
            ASSERT_EQ(info.methods.Size(), uint32_t(ScriptClassInfo::FixedSlotCount + MessageTable::Get().MessageCount()));
            EXPECT_FALSE(info.methods[0].IsEmpty());
        } else {
            // An unusable class has no table at all, so the status must be looked at before any
            // slot is indexed.
            EXPECT_EQ(info.methods.Size(), 0u);
            EXPECT_EQ(info.traitA, 0);
            EXPECT_EQ(info.traitB, 0);
        }
    }
    // Refusing a class is silent: the reason is carried by the status alone.
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptClassInfoTest, TheMostDerivedMethodOfANameFillsItsSlot)
{
    // The chain is Derived, Base, behaviour base and further up to the engine object and the root.
    // Update is declared on two levels and Awake only on the lower base, so both overriding and
    // inheriting are covered.
    const ScriptClassPtr base = UserClass("Base", behaviourBase);
    const ScriptClassPtr derived = UserClass("Derived", base);
    const ScriptMethodHandle baseUpdate = AddMethod(base, "Update");
    const ScriptMethodHandle baseAwake = AddMethod(base, "Awake");
    const ScriptMethodHandle derivedUpdate = AddMethod(derived, "Update");
    // A method of the engine object base is still collected; one above it is not.
    const ScriptMethodHandle engineStart = AddMethod(engineObject, "Start");
    AddMethod(root, "OnEnable");

    const ScriptClassInfo& info = Make(derived);
    // Both classes declare Update, and slot 0 takes the one nearest to the class the record is
    // made for.
    EXPECT_EQ(info.methods[0], derivedUpdate);
    EXPECT_NE(info.methods[0], baseUpdate);
    EXPECT_EQ(info.methods[3], baseAwake);
    EXPECT_EQ(info.methods[11], engineStart);
    // Slot 8 belongs to OnEnable, which only the root class declares. The walk up the chain ends
    // at the engine object base, so the slot stays empty.
    EXPECT_TRUE(info.methods[8].IsEmpty());
}

TEST_F(ScriptClassInfoTest, CoroutinesAndParametersAreKeptOrDroppedBySlot)
{
    const ScriptClassPtr script = UserClass("Routines", behaviourBase);
    // The enumerator as return class is what makes a method a coroutine. Start may be one, so its
    // slot is filled.
    const ScriptMethodHandle start = AddMethod(script, "Start", {}, enumerator);
    AddMethod(script, "OnValidate", {}, enumerator);  // slot 5
    AddMethod(script, "Update", {}, enumerator);      // slot 0
    AddMethod(script, "Awake", {fake.CoreClass("Int32")});  // slot 3, no checker

    const ScriptClassInfo& info = Make(script);
    EXPECT_EQ(info.methods[11], start);
    EXPECT_TRUE(info.methods[5].IsEmpty());
    EXPECT_TRUE(info.methods[0].IsEmpty());
    EXPECT_TRUE(info.methods[3].IsEmpty());
    // Three methods are dropped but only two errors are logged: Update for being a coroutine and
    // Awake for its parameter. OnValidate leaves its slot empty without an error of this mode.
    EXPECT_EQ(ReportsOfMode(MethodErrorMode), 2u);
    EXPECT_EQ(reports.CountContaining({"Routines", "Update", "coroutine"}), 1u);
    EXPECT_EQ(reports.CountContaining({"Routines", "Awake", "no parameters"}), 1u);
}

TEST_F(ScriptClassInfoTest, MethodReportsNameTheOwnerAndCarryTheScriptCoresId)
{
    struct Seen {
        uint32_t mode;
        int32_t context;
        uint32_t identifier;
    };
    // The hook below is a lambda without captures, so it can only reach a variable with static
    // storage. That storage outlives the test, hence the clear before use when the test is
    // repeated.
    static std::vector<Seen> seen;
    seen.clear();
    Log::SetReportHook([](const char*, int32_t, const char*, int32_t, uint32_t mode, int32_t context,
                          uint32_t identifier, uint32_t) { seen.push_back(Seen{mode, context, identifier}); });
    const ScriptClassPtr script = UserClass("Reported", behaviourBase);
    AddMethod(script, "Update", {}, enumerator);
    AddMethod(script, "OnLevelLoaded");
    // Owner and script core are different objects with ids of their own, so the two id checks
    // cannot be mistaken for one another.
    NativeObject* owner = ProduceObject(&ScriptAsset::typeRecord, 0, Label50, CreateMode::Normal);
    made.push_back(ScriptClassInfo::Create(script, owner, 1));
    // The hook is taken out before the first ASSERT, since a failing ASSERT leaves the function at
    // once and would keep the hook in place for later tests.
    Log::SetReportHook(nullptr);
    // One report is the refused coroutine Update and the other the warning for OnLevelLoaded, in
    // that order.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].mode, MethodErrorMode);
    EXPECT_EQ(seen[1].mode, 0x200u);
    for (const Seen& report : seen) {
        // The context points at the owner the record was made for, while the identifier is that of
        // the script core doing the reporting.
        EXPECT_EQ(report.context, owner->GetInstanceId());
        EXPECT_EQ(report.identifier, static_cast<uint32_t>(core->GetInstanceId()));
    }
}

TEST_F(ScriptClassInfoTest, BuiltInCheckersAcceptTheirClassesOrTheRootClass)
{
    const ScriptClassPtr intClass = fake.CoreClass("Int32");
    struct Case {
        const char* name;
        const char* method;
        std::vector<ScriptClassPtr> parameters;
        int32_t slot;
        bool kept;
        const char* report;  // a fragment of the one report, or null for none
    };
    // The slot column is the fixed slot of the message. OnPeerEvent has two accepted shapes,
    // chosen by the number of parameters: one event argument, or an argument followed by a source.
    // Two arguments are therefore held against the second list, and the report names CoreEntry51,
    // CoreEntry55 as expected.
    const std::vector<Case> cases = {
        {"two sources", "OnRenderImage", {eventSource, eventSource}, 13, true, nullptr},
        {"root stands for a source", "OnRenderImage", {root, eventSource}, 13, true, nullptr},
        {"wrong class", "OnRenderImage", {eventArgument, eventSource}, 13, false, "CoreEntry55, CoreEntry55"},
        {"wrong count", "OnRenderImage", {eventSource}, 13, false, "2 parameters"},
        {"audio", "OnAudioFilterRead", {floatArray, intClass}, 20, true, nullptr},
        {"audio swapped", "OnAudioFilterRead", {intClass, floatArray}, 20, false, "Int32"},
        {"one event argument", "OnPeerEvent", {eventArgument}, 22, true, nullptr},
        {"two event arguments", "OnPeerEvent", {eventArgument, eventSource}, 22, true, nullptr},
        {"second list checked", "OnPeerEvent", {eventArgument, eventArgument}, 22, false, "CoreEntry51, CoreEntry55"},
        {"peer", "OnPeerInstantiated", {peerArgument}, 23, true, nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        reports.Clear();
        // A new class for each case keeps the methods of earlier cases out of the record.
        const ScriptClassPtr script = UserClass(test.name, behaviourBase);
        const ScriptMethodHandle method = AddMethod(script, test.method, test.parameters);
        const ScriptClassInfo& info = Make(script);
        // A refused method leaves an empty handle in its slot, the same as if it had not been
        // declared.
        EXPECT_EQ(info.methods[test.slot], test.kept ? method : ScriptMethodHandle{});
        EXPECT_EQ(reports.Count(), test.report != nullptr ? 1u : 0u);
        if (test.report != nullptr) {
            EXPECT_EQ(ReportsOfMode(MethodErrorMode), 1u);
            EXPECT_EQ(reports.CountContaining({test.method, test.report}), 1u);
        }
    }
}

TEST_F(ScriptClassInfoTest, ARootObjectParameterIsAcceptedForEveryMessageWithAParameterType)
{
    const ScriptClassPtr script = UserClass("Listener", behaviourBase);
    const MessageTable& table = MessageTable::Get();
    std::vector<int32_t> ids;
    for (int32_t id = 0; id < table.MessageCount(); ++id) {
        const MessageDescriptor message = table.GetMessage(id);
        // Messages without a parameter type are left out because they refuse any parameter, even
        // one of the root class.
        if (message.HasFlag(MessageFlag::DefaultHandler) && message.parameterType != nullptr) {
            AddMethod(script, message.name, {root});
            ids.push_back(id);
        }
    }
    // Without this guard the loop below would pass having checked nothing, should the filter match
    // no message.
    ASSERT_FALSE(ids.empty());
    // One class carries all the methods, so a single record answers for the whole list of ids.
    const ScriptClassInfo& info = Make(script);
    for (int32_t id : ids)
        EXPECT_FALSE(info.methods[ScriptClassInfo::FixedSlotCount + id].IsEmpty()) << table.GetMessageName(id);
    // The deprecated message still gets its method, after its warning.
    EXPECT_EQ(ReportsOfMode(MethodErrorMode), 0u);
}

TEST_F(ScriptClassInfoTest, MessageMethodsAreCheckedAgainstTheMessage)
{
    // OnPlayerConnected: an integer payload; OnTransformParentChanged: none; OnParticleCollision:
    // the Entity class, named as a script class of the engine namespace.
    const ScriptClassPtr entityClass = EngineClass("Entity", engineObject);
    // A class of another namespace named for a native class stands for that class.
    const ScriptClassPtr nativeEntity = UserClass("Entity", engineObject);
    // This one is also matched by its name to a native class, but not to the class that
    // OnParticleCollision carries, so it must be refused.
    const ScriptClassPtr nativeComponent = UserClass("Component", engineObject);
    struct Case {
        const char* name;
        const char* message;
        std::vector<ScriptClassPtr> parameters;
        bool kept;
        const char* report;
    };
    // A method may leave out the parameter even when the message has a payload, but may not take
    // more than one. The last two cases differ only in which native class the parameter's name
    // stands for.
    const std::vector<Case> cases = {
        {"no parameter", "OnPlayerConnected", {}, true, nullptr},
        {"two parameters", "OnPlayerConnected", {root, root}, false, "OnPlayerConnected"},
        {"parameter without payload", "OnTransformParentChanged", {root}, false, "takes no parameter"},
        {"named script class", "OnParticleCollision", {entityClass}, true, nullptr},
        {"another class", "OnParticleCollision", {component}, false, "Entity"},
        {"wrong class for a number", "OnPlayerConnected", {fake.CoreClass("String")}, false, "OnPlayerConnected"},
        {"the number's class", "OnPlayerConnected", {fake.CoreClass("Int32")}, true, nullptr},
        {"the payload's native class", "OnParticleCollision", {nativeEntity}, true, nullptr},
        {"a native class the payload is not", "OnParticleCollision", {nativeComponent}, false, "Entity"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        reports.Clear();
        const int32_t id = MessageId(test.message);
        // An id of -1 would not fail by itself below: it would index FixedSlotCount - 1, the last
        // fixed slot, and compare the wrong method.
        ASSERT_GE(id, 0);
        const ScriptClassPtr script = UserClass(test.name, behaviourBase);
        const ScriptMethodHandle method = AddMethod(script, test.message, test.parameters);
        const ScriptClassInfo& info = Make(script);
        // Message slots follow the fixed ones, so the id is shifted by FixedSlotCount.
        EXPECT_EQ(info.methods[ScriptClassInfo::FixedSlotCount + id], test.kept ? method : ScriptMethodHandle{});
        EXPECT_EQ(reports.Count(), test.report != nullptr ? 1u : 0u);
        if (test.report != nullptr) {
            EXPECT_EQ(reports.CountContaining({test.report}), 1u);
        }
    }
}

TEST_F(ScriptClassInfoTest, TheDeprecatedMessageWarnsOnceAndIsStillDelivered)
{
    const ScriptClassPtr script = UserClass("OldStyle", behaviourBase);
    const ScriptMethodHandle method = AddMethod(script, "OnLevelLoaded", {fake.CoreClass("Int32")});
    const ScriptClassInfo& info = Make(script);
    // The warning is not a refusal: it comes with its own mode, and the method is still found in
    // its slot below.
    EXPECT_EQ(ReportsOfMode(0x200), 1u);
    EXPECT_EQ(reports.CountContaining({"OldStyle", "OnLevelLoaded"}), 1u);
    const int32_t id = MessageId("OnLevelLoaded");
    ASSERT_GE(id, 0);
    EXPECT_EQ(info.methods[ScriptClassInfo::FixedSlotCount + id], method);
}

TEST_F(ScriptClassInfoTest, TraitsComeFromTheTraitClassAndTheTraitAttribute)
{
    const ScriptClassPtr plain = UserClass("Plain", behaviourBase);
    // Trait A comes from deriving from a certain base, while trait B comes from an attribute on
    // the class. The checks below show that neither sets the other.
    const ScriptClassPtr editorOnly = UserClass("EditorTool", traitABase);
    const ScriptClassPtr marked = UserClass("Marked", behaviourBase);
    fake.AddAttribute(marked, traitBAttribute);
    EXPECT_EQ(Make(plain).traitA, 0);
    EXPECT_EQ(Make(plain).traitB, 0);
    EXPECT_EQ(Make(editorOnly).traitA, 1);
    EXPECT_EQ(Make(editorOnly).traitB, 0);
    EXPECT_EQ(Make(marked).traitA, 0);
    EXPECT_EQ(Make(marked).traitB, 1);
}

TEST_F(ScriptClassInfoTest, ExecutionOrderZeroIsAskedOfTheClassQuery)
{
    const ScriptClassPtr script = UserClass("Ordered", behaviourBase);
    // The answer the fake gives when the class query is asked. It differs from the orders passed
    // in, so the source of a value is plain.
    queryAnswer = 42;
    EXPECT_EQ(Make(script, 0).executionOrder, 0);  // no class query object yet
    ScriptClassQuery::Create();
    // Zero stands for "not given": with a query object present it is replaced by the query's
    // answer, here 42.
    EXPECT_EQ(Make(script, 0).executionOrder, 42);
    EXPECT_EQ(queriedClass, script);
    // Any other value is taken as it stands, negative ones included, so -3 is not replaced by 42.
    EXPECT_EQ(Make(script, -3).executionOrder, -3);
    // The query object is global, and the check above for a missing one relies on starting without
    // it.
    ScriptClassQuery::Destroy();
}

TEST_F(ScriptClassInfoTest, GetOrCreateSharesTheRegisteredRecord)
{
    const ScriptClassPtr script = UserClass("Shared", behaviourBase);
    // The returned record belongs to the registry, and the caller takes a reference of its own
    // with Acquire if it means to keep it.
    ScriptClassInfo* first = ScriptClassInfo::GetOrCreate(script, 0, nullptr, 3);
    first->Acquire();
    EXPECT_EQ(core->FindClassInfo(script), first);
    // Asking again gives the same record. An order of 0 leaves the stored 3 alone, while the 9
    // passed next replaces it.
    EXPECT_EQ(ScriptClassInfo::GetOrCreate(script, 1, nullptr, 0), first);
    EXPECT_EQ(first->executionOrder, 3);
    EXPECT_EQ(ScriptClassInfo::GetOrCreate(script, 0, nullptr, 9), first);
    EXPECT_EQ(first->executionOrder, 9);
    // The last outside reference goes: the registry drops and destroys the record.
    first->Release();
    // The record is gone by now, so the pointer held in first must not be used past this point.
    EXPECT_EQ(core->FindClassInfo(script), nullptr);
}

TEST_F(ScriptClassInfoTest, TheAttributeHookHearsTheHookedMethodsOfTheWholeChain)
{
    static std::vector<std::string> heard;
    heard.clear();
    // The hook is shared by all records, so it is set only around the one Make call and cleared
    // again before the result is checked.
    ScriptClassInfo::SetMethodAttributeHook([](const char* name) { heard.emplace_back(name); });
    const ScriptClassPtr base = UserClass("HookBase", behaviourBase);
    const ScriptClassPtr script = UserClass("Hooked", base);
    // Prepare is not the name of a message, which shows that the hook looks at methods by their
    // attribute and not by the method table.
    fake.AddAttribute(AddMethod(script, "Prepare").method, hookedAttribute);
    AddMethod(script, "Plain");
    fake.AddAttribute(AddMethod(base, "PrepareBase").method, hookedAttribute);
    Make(script);
    ScriptClassInfo::SetMethodAttributeHook(nullptr);
    // The derived class is heard before its base, and Plain is missing because it carries no
    // attribute.
    EXPECT_EQ(heard, (std::vector<std::string>{"Prepare", "PrepareBase"}));
}

TEST_F(ScriptClassInfoTest, SetSlotRenamesAFixedSlot)
{
    const ScriptClassPtr script = UserClass("Ticking", behaviourBase);
    const ScriptMethodHandle tick = AddMethod(script, "Tick");
    // With both methods present, the result shows that the slot follows its new name and does not
    // fall back to Update.
    AddMethod(script, "Update");
    // Slot names are shared state read while a record is built, so the new name must be set before
    // Make.
    ScriptClassInfo::SetSlot(0, nullptr, "Tick");
    const ScriptClassInfo& info = Make(script);
    // The name is put back at once for the sake of later tests. The record keeps the method it
    // found while the slot was called Tick.
    ScriptClassInfo::SetSlot(0, nullptr, "Update");
    EXPECT_EQ(info.methods[0], tick);
}

TEST(ScriptClassInfoStatusMessage, EachStatusHasItsText)
{
    // Status -7 means there is no class, so its text must not mention the name even when one is
    // passed.
    EXPECT_EQ(std::string(ScriptClassInfo::StatusMessage(-7, "Player").c_str()).find("Player"), std::string::npos);
    EXPECT_FALSE(ScriptClassInfo::StatusMessage(-7, "Player").empty());
    std::vector<std::string> texts;
    // The six reasons from -6 to -1 all name the class, and an empty name is replaced by a wording
    // with "Unnamed" so that the text still reads as a sentence.
    for (int32_t status = -6; status <= -1; ++status) {
        const std::string text = ScriptClassInfo::StatusMessage(status, "Player").c_str();
        EXPECT_NE(text.find("Player"), std::string::npos) << status;
        texts.push_back(text);
        const std::string unnamed = ScriptClassInfo::StatusMessage(status, "").c_str();
        EXPECT_NE(unnamed.find("Unnamed"), std::string::npos) << status;
    }
    // Compares each pair once, 15 pairs for six texts, so no two reasons can be mixed up in a log.
    for (size_t a = 0; a < texts.size(); ++a)
        for (size_t b = a + 1; b < texts.size(); ++b)
            EXPECT_NE(texts[a], texts[b]);
    // Usable classes have nothing to explain, and a value outside the known range, such as -8,
    // also gives an empty text.
    EXPECT_TRUE(ScriptClassInfo::StatusMessage(0, "Player").empty());
    EXPECT_TRUE(ScriptClassInfo::StatusMessage(1, "Player").empty());
    EXPECT_TRUE(ScriptClassInfo::StatusMessage(-8, "Player").empty());
}
