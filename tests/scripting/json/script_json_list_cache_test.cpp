#include "scripting/json/script_json_list_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "core/startup/module_static_initialisers.h"
#include "scripting/json/script_json.h"
#include "scripting/script_assembly_loading.h"
#include "scripting/script_class_cache.h"
#include "tests/scripting/attached_thread_race.h"
#include "tests/scripting/script_field_converter_fixture.h"

namespace {

// The JSON module in its place before any test of this program starts the engine, as the shell
// puts it there in the player: the start-up's module initialise then creates the cache.
[[maybe_unused]] const bool jsonModuleRegistered =
    (SetModuleStaticInitialiser(ModuleStaticInitialiser::JsonScriptSerialization, &ScriptJson::RegisterStatics), true);

// The start-up's module initialise created the cache; the fixture clears it after the
// converters were registered again, so that every test starts from no list.
class ScriptJsonListCacheTest : public ScriptFieldConverterTest {
protected:
    void SetUp() override
    {
        ScriptFieldConverterTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(ScriptJsonListCache::Exists());
        ScriptJsonListCache::Clear();
        holder = SerializableClass("Holder");
        count = Field(holder, "count", int32Class);
        name = Field(holder, "name", Core("String"));
    }

    ScriptObjectPtr NewHolder(int32_t value)
    {
        ScriptObjectPtr object = fake.NewObject(holder);
        Set<int32_t>(object, count, value);
        return object;
    }
    static std::string ToJson(ScriptObjectPtr object)
    {
        std::string text;
        ScriptJson::ToJson(object, text, false, 0);
        return text;
    }
    static bool Overwrite(const std::string& text, ScriptObjectPtr object)
    {
        std::string error;
        return ScriptJson::FromJsonOverwrite(text.c_str(), object, error, 0);
    }
    uint32_t Reflections() const { return fake.Calls(ScriptRuntimeEntry::IterateFields); }

    ScriptClassPtr holder = nullptr;
    ScriptFieldPtr count = nullptr;
    ScriptFieldPtr name = nullptr;
};

TEST_F(ScriptJsonListCacheTest, LaterCallsOfBothKindsRunTheCachedListWithoutReflection)
{
    ScriptObjectPtr object = NewHolder(4);
    fake.ClearCalls();
    EXPECT_EQ(ToJson(object), R"({"count":4,"name":""})");
    EXPECT_GT(Reflections(), 0u);
    EXPECT_EQ(ScriptJsonListCache::Size(), 1u);

    fake.ClearCalls();
    EXPECT_EQ(ToJson(NewHolder(5)), R"({"count":5,"name":""})");
    EXPECT_EQ(Reflections(), 0u);

    // The read list is its own entry, built on the first read and then served the same way.
    ASSERT_TRUE(Overwrite(R"({"count":7,"name":"a"})", object));
    EXPECT_EQ(ScriptJsonListCache::Size(), 2u);
    fake.ClearCalls();
    ASSERT_TRUE(Overwrite(R"({"count":8})", object));
    std::string error;
    ScriptObjectPtr made = ScriptJson::FromJsonNew(R"({"name":"b"})", holder, error, 0);
    EXPECT_EQ(Reflections(), 0u);
    EXPECT_EQ(Get<int32_t>(object, count), 8);
    EXPECT_EQ(ScriptString::ToStdString(Get<ScriptStringPtr>(object, name)), "a") << "an absent member keeps its value";
    ASSERT_NE(made, nullptr) << error;
    EXPECT_EQ(ScriptString::ToStdString(Get<ScriptStringPtr>(made, name)), "b");

    // A base class's list is no entry of its own: only the classes converted are.
    ScriptClassPtr derived = SerializableClass("Derived", holder);
    Field(derived, "extra", int32Class);
    EXPECT_EQ(ToJson(fake.NewObject(derived)), R"({"count":0,"name":"","extra":0})");
    EXPECT_EQ(ScriptJsonListCache::Size(), 3u);
}

TEST_F(ScriptJsonListCacheTest, DroppedClassesAndLoadedAssembliesEmptyTheCache)
{
    struct Case {
        const char* event;
        void (*raise)(ScriptCore& core);
    };
    const Case cases[] = {
        {"the class caches' drop before a reload",
         [](ScriptCore& core) {
             DropClassCaches(core.CommonClasses());
             ScriptClassCache::RunBuildCallbacks();
         }},
        {"the assemblies-loaded list",
         [](ScriptCore&) { GlobalCallbacks::Get().Invoke<GlobalList::AssembliesLoaded>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        ScriptObjectPtr object = NewHolder(2);
        EXPECT_EQ(ToJson(object), R"({"count":2,"name":""})");
        ASSERT_TRUE(Overwrite(R"({"count":3})", object));
        EXPECT_EQ(ScriptJsonListCache::Size(), 2u);

        c.raise(*core);
        EXPECT_EQ(ScriptJsonListCache::Size(), 0u);
        fake.ClearCalls();
        EXPECT_EQ(ToJson(object), R"({"count":3,"name":""})");
        EXPECT_GT(Reflections(), 0u) << "the list is built again";
        ScriptJsonListCache::Clear();
    }
}

TEST_F(ScriptJsonListCacheTest, WithoutTheCacheEveryCallBuildsItsOwnList)
{
    ScriptJsonListCache::Destroy();
    EXPECT_EQ(ScriptJsonListCache::Find(holder, ScriptTransferKind::JsonWrite), nullptr);
    ScriptObjectPtr object = NewHolder(1);
    for (int call = 0; call < 2; ++call) {
        fake.ClearCalls();
        EXPECT_EQ(ToJson(object), R"({"count":1,"name":""})");
        EXPECT_GT(Reflections(), 0u);
    }
    // The module's shut-down and initialise bring it back, empty.
    ScriptJson::UnregisterKinds();
    ScriptJson::RegisterKinds();
    EXPECT_TRUE(ScriptJsonListCache::Exists());
    EXPECT_EQ(ScriptJsonListCache::Size(), 0u);
    EXPECT_EQ(ScriptJsonListCache::Find(holder, ScriptTransferKind::Write), nullptr) << "only the JSON kinds";
}

// A 64-bit enum has no JSON command: its report comes with each build of the list, so with the
// cache once per class and kind until the classes are dropped.
TEST_F(ScriptJsonListCacheTest, AWideEnumIsReportedOncePerBuiltList)
{
    ScriptFakeClassDeclaration wide;
    wide.isValueType = true;
    wide.isEnum = true;
    wide.enumBaseType = TypeOf(Core("Int64"));
    ScriptClassPtr stamp = fake.AddClass(user, "", "Stamp", Core("ValueType"), wide);
    ScriptClassPtr withEnum = SerializableClass("WithEnum");
    Field(withEnum, "stamp", stamp);
    Field(withEnum, "after", int32Class);
    ScriptObjectPtr object = fake.NewObject(withEnum);
    reports.Clear();
    EXPECT_EQ(ToJson(object), R"({"after":0})");
    EXPECT_EQ(ToJson(object), R"({"after":0})");
    EXPECT_EQ(ReportsOfMode(1), 1u);
    ASSERT_TRUE(Overwrite(R"({"stamp":1,"after":2})", object));
    EXPECT_EQ(ReportsOfMode(1), 2u) << "the read list is built once too";
    ScriptJsonListCache::Clear();
    EXPECT_EQ(ToJson(object), R"({"after":2})");
    EXPECT_EQ(ReportsOfMode(1), 3u);
}

// Threads that convert objects of one class at once, each writing and reading: whichever
// publishes first, every thread runs a complete list and the cache keeps one per kind.
TEST_F(ScriptJsonListCacheTest, ThreadsConvertingOneClassAtOnceShareOneListPerKind)
{
    constexpr int ThreadCount = 4;
    constexpr int ObjectsPerThread = 50;
    std::vector<std::vector<ScriptObjectPtr>> objects(ThreadCount);
    for (int thread = 0; thread < ThreadCount; ++thread)
        for (int i = 0; i < ObjectsPerThread; ++i)
            objects[size_t(thread)].push_back(NewHolder(thread * 1000 + i));

    std::vector<std::vector<std::string>> texts(ThreadCount);
    std::atomic<int> nextThread{0};
    RaceOnAttachedThreads(ThreadCount, [&]() -> ScriptObjectPtr {
        const size_t thread = size_t(nextThread++);
        for (ScriptObjectPtr object : objects[thread]) {
            texts[thread].push_back(ToJson(object));
            Overwrite(R"({"count":-1,"name":"read"})", object);
        }
        return nullptr;
    });

    EXPECT_EQ(ScriptJsonListCache::Size(), 2u);
    for (int thread = 0; thread < ThreadCount; ++thread) {
        ASSERT_EQ(texts[size_t(thread)].size(), size_t(ObjectsPerThread));
        for (int i = 0; i < ObjectsPerThread; ++i) {
            EXPECT_EQ(texts[size_t(thread)][size_t(i)],
                      R"({"count":)" + std::to_string(thread * 1000 + i) + R"(,"name":""})");
            ScriptObjectPtr object = objects[size_t(thread)][size_t(i)];
            EXPECT_EQ(Get<int32_t>(object, count), -1);
            EXPECT_EQ(ScriptString::ToStdString(Get<ScriptStringPtr>(object, name)), "read");
        }
    }
}

}  // namespace
