#include "scripting/script_method_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "core/startup/global_callbacks.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/script_assembly_loading.h"
#include "tests/support/report_capture.h"

namespace {

// Two method names whose hashes under the cache's name seed are equal.
constexpr const char* CollidingFirst = "OnMessage52591";
constexpr const char* CollidingSecond = "OnMessage170768";

// A script class Derived below Base: Base defines OnPing and both colliding names, Derived
// overrides OnPing and has a static OnStatic. The cache exists for each test.
class ScriptMethodCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.Install());
        ScriptImagePtr user = fake.AddImage("User");
        base = fake.AddClass(user, "Game", "Base", fake.CoreClass("Object"));
        derived = fake.AddClass(user, "Game", "Derived", base);
        basePing = Add(base, "OnPing", false);
        derivedPing = Add(derived, "OnPing", false);
        first = Add(base, CollidingFirst, false);
        second = Add(base, CollidingSecond, false);
        Add(derived, "OnStatic", true);
        listenersBefore = AssembliesLoaded().Count();
        ScriptMethodCache::Create();
        ASSERT_NE(ScriptMethodCache::Get(), nullptr);
    }
    void TearDown() override
    {
        ScriptMethodCache::Destroy();
        EXPECT_EQ(ScriptMethodCache::Get(), nullptr);
        EXPECT_EQ(AssembliesLoaded().Count(), listenersBefore);
    }

    static const CallbackArray64& AssembliesLoaded() { return GlobalCallbacks::Get()[GlobalList::AssembliesLoaded]; }
    ScriptMethodPtr Add(ScriptClassPtr klass, const char* name, bool isStatic)
    {
        ScriptFakeMethodDeclaration declaration;
        declaration.isStatic = isStatic;
        declaration.body = [](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr { return nullptr; };
        return fake.AddMethod(klass, name, declaration);
    }
    uint32_t Searches() const { return fake.Calls(ScriptRuntimeEntry::IterateMethods); }

    ReportCapture reports;
    ScriptFakeRuntime fake;
    ScriptClassPtr base = nullptr;
    ScriptClassPtr derived = nullptr;
    ScriptMethodPtr basePing = nullptr;
    ScriptMethodPtr derivedPing = nullptr;
    ScriptMethodPtr first = nullptr;
    ScriptMethodPtr second = nullptr;
    uint32_t listenersBefore = 0;
};

}  // namespace

TEST_F(ScriptMethodCacheTest, EachPairIsSearchedOnceHitOrMiss)
{
    struct Case {
        ScriptClassPtr klass;
        const char* name;
        ScriptMethodPtr expected;  // null: the empty handle
    };
    const Case cases[] = {
        {derived, "OnPing", derivedPing},  // the most derived definition
        {base, "OnPing", basePing},
        {derived, CollidingFirst, first},  // found in the base
        {derived, "Missing", nullptr},     // a miss
        {derived, "OnStatic", nullptr},    // static methods are not found
    };
    for (const Case& test : cases) {
        const uint32_t before = Searches();
        const ScriptMethodHandle found = ScriptMethodCache::Find(test.klass, test.name);
        EXPECT_EQ(found.method, test.expected) << test.name;
        EXPECT_EQ(found.IsInstance(), test.expected != nullptr) << test.name;
        EXPECT_GT(Searches(), before) << test.name << ": the first lookup asks the runtime";
    }
    const uint32_t searched = Searches();
    for (const Case& test : cases) {
        // A name in another buffer: the cache must compare the text, not the pointer.
        const std::string name = test.name;
        EXPECT_EQ(ScriptMethodCache::Find(test.klass, name.c_str()).method, test.expected) << test.name;
    }
    EXPECT_EQ(Searches(), searched);
    EXPECT_EQ(ScriptMethodCache::Get()->Size(), std::size(cases));

    // Bad arguments find nothing and cache nothing.
    EXPECT_TRUE(ScriptMethodCache::Find(nullptr, "OnPing").IsEmpty());
    EXPECT_TRUE(ScriptMethodCache::FindForward(derived, nullptr).IsEmpty());
    EXPECT_EQ(ScriptMethodCache::Get()->Size(), std::size(cases));
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptMethodCacheTest, NamesWithOneHashKeepTheirOwnMethods)
{
    ASSERT_EQ(ScriptMethodCache::NameHash(CollidingFirst), ScriptMethodCache::NameHash(CollidingSecond));
    EXPECT_EQ(ScriptMethodCache::Find(base, CollidingFirst).method, first);
    EXPECT_EQ(ScriptMethodCache::Find(base, CollidingSecond).method, second);
    // Cached in either order.
    EXPECT_EQ(ScriptMethodCache::FindForward(base, CollidingSecond).method, second);
    EXPECT_EQ(ScriptMethodCache::Find(base, CollidingFirst).method, first);
    EXPECT_EQ(ScriptMethodCache::Get()->Size(), 2u);
}

TEST_F(ScriptMethodCacheTest, AnAssemblyLoadEmptiesTheCacheToItsMinimumSize)
{
    for (int i = 0; i < 200; ++i)
        ScriptMethodCache::Find(derived, ("Name" + std::to_string(i)).c_str());
    ASSERT_GT(ScriptMethodCache::Get()->BucketCount(), ScriptMethodCache::Map::MinimumBucketCount);

    GlobalCallbacks::Get().Invoke<GlobalList::AssembliesLoaded>();
    EXPECT_EQ(ScriptMethodCache::Get()->Size(), 0u);
    EXPECT_EQ(ScriptMethodCache::Get()->BucketCount(), ScriptMethodCache::Map::MinimumBucketCount);

    // The next lookup asks the runtime again.
    const uint32_t before = Searches();
    EXPECT_EQ(ScriptMethodCache::Find(derived, "OnPing").method, derivedPing);
    EXPECT_GT(Searches(), before);

    // A second Create keeps the one instance and its single listener.
    ScriptMethodCache* cache = ScriptMethodCache::Get();
    ScriptMethodCache::Create();
    EXPECT_EQ(ScriptMethodCache::Get(), cache);
    EXPECT_EQ(AssembliesLoaded().Count(), listenersBefore + 1);
}
