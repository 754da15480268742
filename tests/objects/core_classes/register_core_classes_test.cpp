/*
 * Checks the type registry after startup: which core classes exist, how they hang under one
 * another and which of them can produce objects. Each test starts and stops its own registry
 * through the fixture. The classes form one tree under NativeObject, while the non-object types
 * stand beside it as separate roots. Both groups together make up the registry's total, so adding
 * a core class means changing the counts as well as the table of cases.
 */
#include "objects/core_classes/register_core_classes.h"

#include <gtest/gtest.h>

#include "objects/content_object.h"
#include "objects/manager_object.h"
#include "objects/named_object.h"
#include "objects/non_object_types.h"
#include "objects/type_registry.h"
#include "tests/support/engine_test_startup.h"
#include "tests/support/report_capture.h"

namespace {

class RegisterCoreClassesTest : public ::testing::Test {
protected:
    void SetUp() override { startup.Start(EngineTestStage::TypeRegistryFinalised); }
    void TearDown() override { startup.Stop(); }

    EngineTestStartup startup;
};

}  // namespace

TEST_F(RegisterCoreClassesTest, TheCoreClassesStandUnderTheirBases)
{
    struct Case {
        int32_t id;
        const char* name;
        int32_t baseId;  // -1: a root
        bool isAbstract;
    };
    const Case cases[] = {
        {0, "NativeObject", -1, true},   {18, "ContentObject", 0, true}, {9, "ManagerObject", 0, true},
        {6, "GlobalManager", 9, true},   {3, "PerSceneManager", 9, true}, {130, "NamedObject", 18, true},
        {1, "Entity", 18, false},        {2, "Component", 18, false},     {78, "TagLayerManager", 6, false},
        {8, "EnabledComponent", 2, true}, {98, "DelayedCallScheduler", 6, false},
        {290, "DependencyManifest", 130, false}, {141, "BuildConfiguration", 6, false},
        {224, "AnchoredTransform", 4, false}, {364, "PermissionPrompt", 2, false},
    };
    for (const Case& c : cases) {
        const TypeRecord* record = TypeRegistry::FindByPersistentID(c.id);
        // Stops the test here, because the checks that follow read through the pointer.
        ASSERT_NE(record, nullptr) << c.name;
        EXPECT_STREQ(record->name, c.name);
        // Lookup by id and lookup by name must lead to the very same record, not just to equal
        // ones.
        EXPECT_EQ(TypeRegistry::FindByName(c.name), record);
        EXPECT_EQ(record->isAbstract, c.isAbstract ? 1 : 0) << c.name;
        EXPECT_STREQ(record->classNamespace, c.id == 224 ? "Engine" : "");
        EXPECT_TRUE(record->HasClassIndex()) << c.name;
        // Only the root takes this branch; the base and factory checks need a class above it.
        if (c.baseId < 0) {
            EXPECT_EQ(record->base, nullptr);
        } else {
            ASSERT_NE(record->base, nullptr) << c.name;
            EXPECT_EQ(record->base->persistentId, c.baseId) << c.name;
            EXPECT_TRUE(TypeRegistry::IsDerivedFromId(c.id, c.baseId)) << c.name;
            EXPECT_TRUE(TypeRegistry::IsDerivedFromId(c.id, 0)) << c.name;
            // An abstract class still has a factory, the shared ReturnZero, so producing one gives
            // null instead of calling through an empty pointer.
            if (c.isAbstract)
                EXPECT_EQ(record->factory, &ReturnZero) << c.name;
            else
                EXPECT_NE(record->factory, &ReturnZero) << c.name;
        }
    }
    EXPECT_TRUE(TypeRegistry::IsDerivedFromId(6, 9));
    // 9 and 18 are separate branches under 0: class 6 belongs to the first and 130 to the second,
    // so neither derives from the other's base.
    EXPECT_FALSE(TypeRegistry::IsDerivedFromId(6, 18));
    EXPECT_FALSE(TypeRegistry::IsDerivedFromId(130, 9));
    EXPECT_EQ(TypeRegistry::FindByPersistentID(0), &NativeObject::typeRecord);
    EXPECT_EQ(TypeRegistry::FindByPersistentID(130), &NamedObject::typeRecord);
    EXPECT_EQ(TypeRegistry::FindByPersistentID(6), &GlobalManager::typeRecord);
    // The NativeObject tree first: index 0 and every object class inside its range.
    EXPECT_EQ(NativeObject::typeRecord.classIndex, 0);
    // The count includes the class itself, as the value 1 for the childless types in the next test
    // shows. The table above has 15 rows, and class 4, seen there only as the base of 224, makes
    // 16.
    EXPECT_EQ(NativeObject::typeRecord.descendantCount, 16);
    // 16 classes in the object tree and the 12 non-object types.
    EXPECT_EQ(TypeRegistry::ClassCount(), 28u);
}

TEST_F(RegisterCoreClassesTest, TheTwelveNonObjectTypesAreRootsOfTheirOwn)
{
    // Runs from 100000 to 100011; the ids just outside both ends are checked last and have no
    // record.
    for (int32_t id = 100000; id < 100012; ++id) {
        const TypeRecord* record = TypeRegistry::FindByPersistentID(id);
        ASSERT_NE(record, nullptr) << id;
        EXPECT_EQ(record, GetNonObjectTypeRecord(id));
        EXPECT_EQ(record->base, nullptr);
        // Null here, in contrast to the abstract object classes, which carry ReturnZero.
        EXPECT_EQ(record->factory, nullptr);
        EXPECT_EQ(record->size, 0);
        EXPECT_EQ(record->isAbstract, 0);
        EXPECT_EQ(record->descendantCount, 1);
        EXPECT_GE(record->classIndex, 9);
        EXPECT_TRUE(TypeRegistry::IsDerivedFromId(id, id));
        // Class 0 is the root of the objects, so these types are not objects to any check made
        // through it.
        EXPECT_FALSE(TypeRegistry::IsDerivedFromId(id, 0));
        EXPECT_EQ(TypeRegistry::FindByName(record->name), record);
    }
    EXPECT_STREQ(TypeRegistry::GetClassNameById(NonObjectTypeId::Integer), "int");
    EXPECT_STREQ(TypeRegistry::GetClassNameById(NonObjectTypeId::Boolean), "bool");
    EXPECT_STREQ(TypeRegistry::GetClassNameById(NonObjectTypeId::Float), "float");
    EXPECT_EQ(GetNonObjectTypeRecord(99999), nullptr);
    EXPECT_EQ(GetNonObjectTypeRecord(100012), nullptr);
}

TEST_F(RegisterCoreClassesTest, AbstractCoreClassesMakeNoObjects)
{
    ReportCapture reports;
    for (const TypeRecord* record : {&ContentObject::typeRecord, &ManagerObject::typeRecord, &GlobalManager::typeRecord,
                                     &PerSceneManager::typeRecord, &NamedObject::typeRecord, &NativeObject::typeRecord})
        EXPECT_EQ(ProduceObject(record, 0, LabelCoreRecords, CreateMode::Normal), nullptr) << record->name;
    // Asking for an abstract class is answered with null alone; callers get no report and must
    // check the result.
    EXPECT_EQ(reports.Count(), 0u);
}
