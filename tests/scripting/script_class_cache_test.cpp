// The class-cache lists and the common class table: callbacks run in registration order, the
// build list before the table is filled, the drop list before the table is zeroed, and the
// table's words found in the runtime's core library with one report per missing entry; a type
// handle's class asked of the runtime once until the classes are dropped.

#include "scripting/script_class_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"
#include "scripting/script_type_handle_classes.h"
#include "tests/scripting/script_core_fake_test.h"

namespace {

std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// Whether the common table was filled when a build callback ran.
bool& TableFilledAtBuild()
{
    static bool filled = false;
    return filled;
}

void BuildFirst()
{
    Calls().push_back("build first");
    TableFilledAtBuild() = !ScriptCore::Get()->CommonClasses().IsEmpty();
}
void BuildSecond() { Calls().push_back("build second"); }
void DropFirst()
{
    Calls().push_back(ScriptCore::Get()->CommonClasses().IsEmpty() ? "drop first (zeroed)" : "drop first");
}
void DropSecond() { Calls().push_back("drop second"); }

class ScriptClassCacheTest : public ScriptCoreFakeTest {
protected:
    void SetUp() override
    {
        Calls().clear();
        ScriptCoreFakeTest::SetUp();
        ScriptClassCache::Register(&BuildFirst, &DropFirst);
        ScriptClassCache::Register(&BuildSecond, &DropSecond);
    }
    void TearDown() override
    {
        for (auto function : {&BuildFirst, &BuildSecond})
            ScriptClassCache::BuildList().Unregister(function);
        for (auto function : {&DropFirst, &DropSecond})
            ScriptClassCache::DropList().Unregister(function);
        ScriptCoreFakeTest::TearDown();
    }
    // The core library classes of the table that the fake does not declare itself.
    void DeclareCoreLibraryRest()
    {
        ScriptImagePtr library = fake.CoreImage();
        ScriptFakeClassDeclaration interfaceDeclaration;
        interfaceDeclaration.isInterface = true;
        for (const char* name : {"IEnumerator", "IEnumerable"}) {
            ScriptClassPtr klass = fake.AddClass(library, ScriptCore::CollectionsNamespace, name, nullptr,
                                                 interfaceDeclaration);
            ScriptFakeMethodDeclaration method;
            method.body = [](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr { return nullptr; };
            if (std::string(name) == "IEnumerator") {
                fake.AddMethod(klass, "MoveNext", method);
                fake.AddMethod(klass, "get_Current", method);
            } else {
                fake.AddMethod(klass, "GetEnumerator", method);
            }
        }
        for (const char* name : {"Delegate", "Enum", "Type", "Attribute"})
            fake.AddClass(library, ScriptCore::SystemNamespace, name, nullptr);
    }
};

}  // namespace

TEST_F(ScriptClassCacheTest, BuildCallbacksRunInOrderBeforeTheTableIsFilledAndDropsBeforeItIsZeroed)
{
    DeclareCoreLibraryRest();
    core->BuildCommonClasses();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"build first", "build second"}));
    EXPECT_FALSE(TableFilledAtBuild());

    const CommonScriptClasses& table = core->CommonClasses();
    EXPECT_EQ(table.RootObject(), fake.CoreClass("Object"));
    EXPECT_EQ(table.Int32(), fake.CoreClass("Int32"));
    EXPECT_EQ(table.Boolean(), fake.CoreClass("Boolean"));
    EXPECT_EQ(table.Float(), fake.CoreClass("Single"));
    EXPECT_EQ(table.Double(), fake.CoreClass("Double"));
    EXPECT_EQ(table.String(), fake.CoreClass("String"));
    EXPECT_NE(table.Enumerator(), nullptr);
    EXPECT_NE(table.ExcludedReference(), nullptr);
    ASSERT_NE(table.FloatArray(), nullptr);
    EXPECT_EQ(GetScriptRuntimeApi().ArrayElementClass(table.FloatArray()), table.Float());
    EXPECT_EQ(table.runtimeWord, GetScriptRuntimeApi().CoreObjectClass());
    EXPECT_FALSE(table.EnumeratorMoveNext().IsEmpty());
    EXPECT_FALSE(table.EnumeratorCurrent().IsEmpty());
    EXPECT_FALSE(table.EnumerableGetEnumerator().IsEmpty());
    for (int32_t word = CommonScriptClasses::FirstClassWord; word <= CommonScriptClasses::LastClassWord; ++word)
        EXPECT_NE(table.ClassWord(word), nullptr) << word;
    // No engine assembly here: the core class record is missing its engine object base, and
    // so the table's image word; those reports are the record's, none is the table's.
    EXPECT_EQ(table.engineImage, nullptr);
    EXPECT_EQ(reports.CountContaining({ScriptCore::CoreLibraryName}), 0u);

    Calls().clear();
    DropClassCaches(core->CommonClasses());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"drop first", "drop second"}));
    EXPECT_TRUE(core->CommonClasses().IsEmpty());
}

// Handles of one fake runtime's classes: dropping the classes makes the next look-up ask again,
// however the remembered slots were filled before.
TEST_F(ScriptClassCacheTest, ATypeHandlesClassIsAskedOfTheRuntimeOnceUntilTheClassesAreDropped)
{
    const ScriptClassPtr first = fake.AddClass(engineImage, "Game", "First", fake.CoreClass("Object"));
    const ScriptClassPtr second = fake.AddClass(engineImage, "Game", "Second", first);
    const void* firstHandle = ScriptClass::Type(first);
    const void* secondHandle = ScriptClass::Type(second);
    ForgetTypeHandleClasses();
    const auto asked = [&] { return fake.Calls(ScriptRuntimeEntry::ClassFromType); };

    fake.ClearCalls();
    EXPECT_EQ(ScriptClass::FromTypeHandle(nullptr), nullptr);
    EXPECT_EQ(asked(), 0u);
    for (int32_t round = 0; round < 3; ++round)
        EXPECT_EQ(ScriptClass::FromTypeHandle(firstHandle), first);
    EXPECT_EQ(asked(), 1u);
    // Two types in turn each get their own class back, wherever their slots fall.
    for (int32_t round = 0; round < 3; ++round) {
        EXPECT_EQ(ScriptClass::FromTypeHandle(secondHandle), second);
        EXPECT_EQ(ScriptClass::FromTypeHandle(firstHandle), first);
    }

    DropClassCaches(core->CommonClasses());
    fake.ClearCalls();
    EXPECT_EQ(ScriptClass::FromTypeHandle(secondHandle), second);
    EXPECT_EQ(ScriptClass::FromTypeHandle(secondHandle), second);
    EXPECT_EQ(asked(), 1u);
}

TEST_F(ScriptClassCacheTest, AMissingCommonClassOrMethodIsReportedOnceAndTheBuildGoesOn)
{
    // The fake's core library lacks the collection interfaces and four of the classes.
    core->BuildCommonClasses();
    const CommonScriptClasses& table = core->CommonClasses();
    EXPECT_EQ(reports.CountContaining({ScriptCore::CoreLibraryName}), 8u);  // 5 classes, 3 methods
    EXPECT_EQ(reports.CountContaining({ScriptCore::CoreLibraryName, "IEnumerator", "MoveNext"}), 1u);
    EXPECT_EQ(reports.CountContaining({ScriptCore::CoreLibraryName, "Delegate"}), 1u);
    EXPECT_EQ(table.Enumerator(), nullptr);
    EXPECT_EQ(table.ExcludedReference(), nullptr);
    EXPECT_TRUE(table.EnumeratorMoveNext().IsEmpty());
    EXPECT_EQ(table.Int32(), fake.CoreClass("Int32"));
    EXPECT_NE(table.FloatArray(), nullptr);
}

TEST_F(ScriptClassCacheTest, AFullListRefusesTheEntryWithItsReport)
{
    const uint32_t room = CallbackArray64::Capacity - ScriptClassCache::BuildList().Count();
    for (uint32_t index = 0; index < room; ++index)
        ScriptClassCache::Register(&BuildSecond, &DropSecond);
    reports.Clear();
    ScriptClassCache::Register(&BuildFirst, &DropFirst);
    EXPECT_EQ(reports.Count(), 2u);  // one per list
    EXPECT_EQ(ScriptClassCache::BuildList().Count(), CallbackArray64::Capacity);
    for (uint32_t index = 0; index < room; ++index) {
        ScriptClassCache::BuildList().Unregister(&BuildSecond);
        ScriptClassCache::DropList().Unregister(&DropSecond);
    }
}
