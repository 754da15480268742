/*
 * Checks that the registration templates fill a type record from the class itself, its base and
 * the given options. Each test starts the object system, which registers the root class, then adds
 * an abstract base and a concrete leaf and reads their static records. Callbacks passed as options
 * are proved by counters that they raise when the registry runs them.
 */
#include "objects/native_class_registration.h"

#include <gtest/gtest.h>

#include <cstring>

#include "objects/object_system.h"

namespace {

int initialiseRuns = 0;
int postInitialiseRuns = 0;
int cleanupRuns = 0;

class RegisteredBase : public NativeObject {
public:
    static constexpr int32_t PersistentId = 320;
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    RegisteredBase(MemoryLabel label, CreateMode mode) : NativeObject(label, mode) {}
};

class RegisteredLeaf : public RegisteredBase {
public:
    static constexpr int32_t PersistentId = 321;
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    RegisteredLeaf(MemoryLabel label, CreateMode mode) : RegisteredBase(label, mode) {}
    // Three 8-byte values make the leaf larger than its base, so a size taken from the wrong class
    // would be noticed.
    uint64_t payload[3] = {};
};

class NativeClassRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counters are shared by the tests in this process, so they start again from 0.
        initialiseRuns = postInitialiseRuns = cleanupRuns = 0;
        ObjectSystem::Startup();
    }
    void TearDown() override { ObjectSystem::Teardown(); }
};

}  // namespace

TEST_F(NativeClassRegistrationTest, TheRecordIsReadFromTheClassAndItsBase)
{
    // The base is registered before the leaf, whose record will point to it.
    RegisterAbstractClass<RegisteredBase, NativeObject>("RegisteredBase");
    RegisterNativeClass<RegisteredLeaf, RegisteredBase>("RegisteredLeaf");
    // Finalising comes after the last registration and before the lookups by name and id below.
    TypeRegistry::Finalise();

    const TypeRecord& base = RegisteredBase::typeRecord;
    EXPECT_EQ(base.base, &NativeObject::typeRecord);
    // An abstract class gets a factory that makes nothing instead of a null pointer; the root,
    // checked in the last test, has no factory at all.
    EXPECT_EQ(base.factory, &ReturnZero);
    EXPECT_EQ(base.isAbstract, 1);
    EXPECT_EQ(base.persistentId, RegisteredBase::PersistentId);
    EXPECT_EQ(base.size, int32_t(sizeof(RegisteredBase)));

    const TypeRecord& leaf = RegisteredLeaf::typeRecord;
    EXPECT_EQ(leaf.base, &base);
    EXPECT_EQ(leaf.factory, &ConstructObject<RegisteredLeaf>);
    EXPECT_EQ(leaf.isAbstract, 0);
    EXPECT_EQ(leaf.classFlag2, 0);
    EXPECT_STREQ(leaf.name, "RegisteredLeaf");
    EXPECT_STREQ(leaf.classNamespace, "");
    EXPECT_EQ(leaf.persistentId, RegisteredLeaf::PersistentId);
    EXPECT_EQ(leaf.size, int32_t(sizeof(RegisteredLeaf)));
    EXPECT_EQ(TypeRegistry::FindByName("RegisteredLeaf"), &leaf);
    EXPECT_TRUE(TypeRegistry::IsDerivedFromId(RegisteredLeaf::PersistentId, RegisteredBase::PersistentId));

    NativeObject* made = ProduceObject(&leaf, 0, Label68, CreateMode::Normal);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetTypeRecord(), &leaf);
    NativeObject::Destroy(made);
    // Asking for the abstract class gives null, not a half-made object.
    EXPECT_EQ(ProduceObject(&base, 0, Label68, CreateMode::Normal), nullptr);
}

TEST_F(NativeClassRegistrationTest, OptionsReachTheRecordAndTheCallbacks)
{
    // The flags given here must add to the abstract mark and not replace it: both fields are
    // checked as 1 below.
    RegisterAbstractClass<RegisteredBase, NativeObject>("RegisteredBase", {.flags = ClassFlagFlag2});
    RegisterNativeClass<RegisteredLeaf, RegisteredBase>("RegisteredLeaf", {
        .flags = ClassFlagFlag2,
        .classNamespace = "Engine",
        .initialise = [] { ++initialiseRuns; },
        .postInitialise = [] { ++postInitialiseRuns; },
        .cleanup = [] { ++cleanupRuns; },
    });
    EXPECT_EQ(RegisteredBase::typeRecord.isAbstract, 1);
    EXPECT_EQ(RegisteredBase::typeRecord.classFlag2, 1);
    EXPECT_EQ(RegisteredLeaf::typeRecord.classFlag2, 1);
    EXPECT_STREQ(RegisteredLeaf::typeRecord.classNamespace, "Engine");

    // The three stages are run directly, without finalising first. A count of 1 shows that each
    // callback sits in its own slot and ran once.
    TypeRegistry::RunInitialise();
    TypeRegistry::RunPostInitialise();
    TypeRegistry::RunCleanup();
    EXPECT_EQ(initialiseRuns, 1);
    EXPECT_EQ(postInitialiseRuns, 1);
    EXPECT_EQ(cleanupRuns, 1);
}

TEST_F(NativeClassRegistrationTest, TheRootHasNeitherBaseNorFactory)
{
    // ObjectSystem::Startup registered it.
    const TypeRecord& root = NativeObject::typeRecord;
    EXPECT_EQ(root.base, nullptr);
    EXPECT_EQ(root.factory, nullptr);
    EXPECT_EQ(root.isAbstract, 1);
    EXPECT_EQ(root.persistentId, 0);
    EXPECT_STREQ(root.name, "NativeObject");
    EXPECT_EQ(root.size, int32_t(sizeof(NativeObject)));
}
