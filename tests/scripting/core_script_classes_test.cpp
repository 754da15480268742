// The core script class record on the fake runtime: every entry looked up in the core
// assembly by its lookup kind, one error per missing reported entry and none for a silent
// one, a new record after each reload through the class-cache lists, and the early first use
// that registers its callbacks once.

#include "scripting/core_script_classes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "scripting/core_script_class_entries.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "tests/scripting/script_core_fake_test.h"

namespace {

// Builds and drops the core script class record against a fake runtime and checks what it holds.
// DeclareEntries fills the fake's core assembly from the entry table and keeps the handles it gets
// in two maps; the tests then compare those handles with what the record returns. The record is
// built directly, by the first use of ScriptCore::CoreClasses, which also registers its callbacks,
// or by the class cache's build list. CountOf tells how often a callback stands in such a list.
// Entries are declared before a build so that its lookups can find them.
uint32_t CountOf(const CallbackList<void()>& list, CallbackArray64::Function function)
{
    uint32_t count = 0;
    // Goes through the whole list instead of stopping at the first match, so a callback registered
    // twice gives 2 and fails the checks for 1.
    for (uint32_t index = 0; index < list.Count(); ++index)
        count += list[index].function == function ? 1 : 0;
    return count;
}

// gtest makes a new fixture for each test, so both maps start empty and hold only what the running
// test declared.
class CoreScriptClassesTest : public ScriptCoreFakeTest {
protected:
    // Declares every entry of the record in the fake's core assembly but the words given.
    void DeclareEntries(std::set<int32_t> leftOut = {})
    {
        for (const CoreScriptClassEntry& entry : CoreScriptClassEntries) {
            // Skipping a method entry also skips its class, unless another entry names the same
            // class.
            if (leftOut.count(entry.word) != 0)
                continue;
            // Runs for method entries too, so the owning class exists before its method is added.
            ScriptClassPtr klass = ClassNamed(entry.nameSpace, entry.className);
            if (entry.kind == CoreScriptClassEntry::Kind::Method) {
                ScriptFakeMethodDeclaration declaration;
                declaration.isStatic = true;
                methods[entry.word] = fake.AddMethod(klass, entry.methodName, declaration);
            }
        }
    }
    ScriptClassPtr ClassNamed(const char* nameSpace, const char* name)
    {
        // For a new name operator[] inserts a null handle, and the reference lets the code below
        // fill that same slot. Later calls with the same two names return the same class, which is
        // why tests can use this function for expected values.
        ScriptClassPtr& klass = classes[std::string(nameSpace) + "." + name];
        if (klass == nullptr)
            klass = fake.AddClass(engineImage, nameSpace, name, nullptr);
        return klass;
    }

    std::map<std::string, ScriptClassPtr> classes;
    // Keyed by entry word. Only method entries are stored, so a word that was left out reads as
    // null.
    std::map<int32_t, ScriptMethodPtr> methods;
};

}  // namespace

TEST_F(CoreScriptClassesTest, EveryEntryIsFoundInWordOrderWithoutAReport)
{
    DeclareEntries();
    CoreScriptClasses::Build();
    ASSERT_NE(CoreScriptClasses::Current(), nullptr);
    const CoreScriptClasses& record = *CoreScriptClasses::Current();
    // A silent entry can be missing without a report, so this check alone is not enough; the loop
    // below compares every handle.
    EXPECT_EQ(reports.Count(), 0u);
    for (const CoreScriptClassEntry& entry : CoreScriptClassEntries) {
        if (entry.kind == CoreScriptClassEntry::Kind::Class)
            EXPECT_EQ(record.Class(entry.word), classes[std::string(entry.nameSpace) + "." + entry.className])
                << entry.word;
        else
            EXPECT_EQ(record.Method(entry.word).method, methods[entry.word]) << entry.word;
    }
    // The record must start on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&record) % 16, 0u);

    // The roles read the words the engine relies on.
    const char* engine = CoreScriptNamespaces::Engine;
    EXPECT_EQ(record.BehaviourBase(), ClassNamed(engine, "ScriptBehaviour"));
    EXPECT_EQ(record.SecondScriptBase(), ClassNamed(engine, "ScriptableAsset"));
    EXPECT_EQ(record.EngineObjectBase(), ClassNamed(engine, CoreScriptClasses::EngineObjectBaseName));
    EXPECT_EQ(record.TraitAClass(), ClassNamed(engine, "EditorOnlyBase"));
    EXPECT_EQ(record.TraitBAttribute(), ClassNamed(engine, "RunInEditModeAttribute"));
    EXPECT_EQ(record.EngineException(), ClassNamed(engine, "EngineException"));
    EXPECT_EQ(record.SceneEventsClass(), ClassNamed(CoreScriptNamespaces::Scenes, "SceneEvents"));
    // Method roles are checked by word number, so renumbering the entry table means changing these
    // indices too.
    EXPECT_EQ(record.ExceptionDescriptionMethod().method, methods[114]);
    EXPECT_EQ(record.TextFilterMethod().method, methods[112]);
    EXPECT_EQ(record.DataPathMethod().method, methods[116]);
    EXPECT_EQ(record.ClassQueryDefaultExecutionOrder().method, methods[12]);
    EXPECT_EQ(record.ClassQueryObjectQuery().method, methods[16]);
    EXPECT_EQ(record.ActiveSceneChangedMethod().method, methods[90]);
    EXPECT_EQ(record.SceneUnloadedMethod().method, methods[94]);
    EXPECT_EQ(record.AnchoredTransformNotification().method, methods[79]);
    EXPECT_EQ(record.CoroutineAdvanceMethod().method, methods[107]);
    EXPECT_EQ(record.WebRequestOperation(), ClassNamed(engine, "WebRequestOperation"));
}

TEST_F(CoreScriptClassesTest, AMissingReportedEntryGivesOneErrorAndAMissingSilentOneNone)
{
    // 119 a reported class, 142 a silent class, 114 a reported method, 39 a silent method.
    DeclareEntries({119, 142, 114, 39});
    CoreScriptClasses::Build();
    const CoreScriptClasses& record = *CoreScriptClasses::Current();
    // Four entries are missing, but only words 119 and 114 report.
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.CountContaining({ScriptCore::CoreAssemblyName, CoreScriptNamespaces::Engine, "EngineException"}),
              1u);
    EXPECT_EQ(reports.CountContaining({"DescribeException", "ScriptSupport"}), 1u);
    for (const ReportCapture::Entry& report : reports.Reports())
        EXPECT_EQ(report.mode, ReportMode::Error);
    // A missing entry reads as a null class or an empty method, whether or not it was reported.
    EXPECT_EQ(record.EngineException(), nullptr);
    EXPECT_EQ(record.WebRequestOperation(), nullptr);
    EXPECT_TRUE(record.ExceptionDescriptionMethod().IsEmpty());
    EXPECT_TRUE(record.Method(39).IsEmpty());
    // The build went on past them.
    EXPECT_NE(record.Class(125), nullptr);
    EXPECT_FALSE(record.DataPathMethod().IsEmpty());
}

TEST_F(CoreScriptClassesTest, EachReloadBuildsANewRecordThatLooksEveryEntryUpAgain)
{
    // Word 142 is a silent class, so it can be missing from the first build without a report and
    // be found by the second.
    DeclareEntries({142});
    // The first use builds the record and registers both callbacks. The drop below frees the
    // record, so this reference must not be read after it.
    const CoreScriptClasses& first = ScriptCore::CoreClasses();
    EXPECT_EQ(first.WebRequestOperation(), nullptr);
    EXPECT_EQ(CountOf(ScriptClassCache::BuildList(), CallbackArray64::Erase(&CoreScriptClasses::Build)), 1u);
    EXPECT_EQ(CountOf(ScriptClassCache::DropList(), CallbackArray64::Erase(&CoreScriptClasses::Drop)), 1u);

    // Before the reload the drop list frees the record and the common table is zeroed.
    core->CommonClasses().ClassWordRef(3) = fake.CoreClass("Object");
    // The class stored in word 3 just above gives the table something to lose; without it IsEmpty
    // could pass on a table nobody zeroed.
    DropClassCaches(core->CommonClasses());
    EXPECT_EQ(CoreScriptClasses::Current(), nullptr);
    EXPECT_TRUE(core->CommonClasses().IsEmpty());

    // Added between drop and rebuild, so a result carried over from the first record would still
    // be null.
    ScriptClassPtr webRequest = ClassNamed(CoreScriptNamespaces::Engine, "WebRequestOperation");
    // Leaves only the rebuild's calls in the count checked below.
    fake.ClearCalls();
    ScriptClassCache::RunBuildCallbacks();
    ASSERT_NE(CoreScriptClasses::Current(), nullptr);
    EXPECT_EQ(CoreScriptClasses::Current()->WebRequestOperation(), webRequest);
    EXPECT_GE(fake.Calls(ScriptRuntimeEntry::FindClass), uint32_t(CoreScriptClasses::ClassEntryCount));
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(CoreScriptClassesTest, AnEarlyFirstUseBetweenADropAndTheRebuildRegistersItsCallbacksOnce)
{
    DeclareEntries();
    ScriptCore::CoreClasses();
    // Frees the record but leaves the callbacks on their lists, so the next use must not add them
    // again.
    DropClassCaches(core->CommonClasses());
    // Used before the rebuild: built at once, not registered again.
    const CoreScriptClasses& early = ScriptCore::CoreClasses();
    EXPECT_EQ(&early, CoreScriptClasses::Current());
    EXPECT_NE(early.BehaviourBase(), nullptr);
    EXPECT_EQ(CountOf(ScriptClassCache::BuildList(), CallbackArray64::Erase(&CoreScriptClasses::Build)), 1u);
    EXPECT_EQ(CountOf(ScriptClassCache::DropList(), CallbackArray64::Erase(&CoreScriptClasses::Drop)), 1u);
    // The rebuild now runs while a record already exists, and must still end with one and without
    // a report.
    ScriptClassCache::RunBuildCallbacks();
    EXPECT_NE(CoreScriptClasses::Current(), nullptr);
    EXPECT_EQ(reports.Count(), 0u);
}
