// The class-query object: its life from Create to Destroy, the three queries each calling its
// method of the core class record with the class's type object, an exception logged once with
// a null answer, and the engine sequence's slots that create and destroy it.

#include "scripting/script_class_query.h"

#include <gtest/gtest.h>

#include "runtime/engine_sequence.h"
#include "scripting/script_bridge_slots.h"
#include "tests/scripting/script_world_fixture.h"

namespace {

class ScriptClassQueryTest : public ScriptWorldTest {
protected:
    void TearDown() override
    {
        ScriptClassQuery::Destroy();
        ScriptWorldTest::TearDown();
    }
};

}  // namespace

TEST_F(ScriptClassQueryTest, LivesFromCreateToDestroy)
{
    EXPECT_EQ(ScriptClassQuery::Get(), nullptr);
    ScriptClassQuery::Create();
    ScriptClassQuery* query = ScriptClassQuery::Get();
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(query) % 16, 0u);
    ScriptClassQuery::Create();
    EXPECT_EQ(ScriptClassQuery::Get(), query);
    ScriptClassQuery::Destroy();
    EXPECT_EQ(ScriptClassQuery::Get(), nullptr);
    ScriptClassQuery::Destroy();
}

TEST_F(ScriptClassQueryTest, EachQueryAsksItsMethodAboutTheClass)
{
    ScriptClassQuery::Create();
    const ScriptClassQuery& query = *ScriptClassQuery::Get();
    const ScriptClassPtr script = UserClass("Asked", behaviourBase);
    const ScriptClassPtr other = UserClass("Named", behaviourBase);

    queryAnswer = -250;
    EXPECT_EQ(query.DefaultExecutionOrder(script), -250);
    EXPECT_EQ(queriedClass, script);

    queriedClass = nullptr;
    typeQueryAnswer = other;
    EXPECT_EQ(query.TypeQuery(script), other);
    EXPECT_EQ(queriedClass, script);

    // An answer that is not a type object names no class.
    typeQueryObject = fake.NewObject(other);
    EXPECT_EQ(query.TypeQuery(script), nullptr);
    typeQueryObject = nullptr;

    queriedClass = nullptr;
    objectQueryAnswer = fake.NewObject(other);
    EXPECT_EQ(query.ObjectQuery(script), objectQueryAnswer);
    EXPECT_EQ(queriedClass, script);
    EXPECT_EQ(queryCalls, 4);
    EXPECT_EQ(reports.Count(), 0u);

    // Without a class nothing is asked.
    EXPECT_EQ(query.DefaultExecutionOrder(nullptr), 0);
    EXPECT_EQ(query.TypeQuery(nullptr), nullptr);
    EXPECT_EQ(queryCalls, 4);
}

TEST_F(ScriptClassQueryTest, AQueryThatThrowsIsLoggedOnceAndAnswersNothing)
{
    ScriptClassQuery::Create();
    const ScriptClassQuery& query = *ScriptClassQuery::Get();
    const ScriptClassPtr script = UserClass("Throwing", behaviourBase);
    queryThrows = true;
    queryAnswer = 7;
    typeQueryAnswer = script;
    objectQueryAnswer = fake.NewObject(script);
    EXPECT_EQ(query.DefaultExecutionOrder(script), 0);
    EXPECT_EQ(query.TypeQuery(script), nullptr);
    EXPECT_EQ(query.ObjectQuery(script), nullptr);
    EXPECT_EQ(reports.Count(), 3u);
    EXPECT_EQ(ReportsOfMode(ReportMode::ScriptException), 3u);
}

TEST_F(ScriptClassQueryTest, TheEngineSequenceCreatesAndDestroysItThroughItsSlots)
{
    InstallScriptBridgeSlots();
    const EngineSequenceSlots& slots = GetEngineSequenceSlots();
    ASSERT_NE(slots.CreateScriptClassQuery, nullptr);
    ASSERT_NE(slots.DestroyScriptClassQuery, nullptr);
    slots.CreateScriptClassQuery();
    EXPECT_NE(ScriptClassQuery::Get(), nullptr);
    slots.DestroyScriptClassQuery();
    EXPECT_EQ(ScriptClassQuery::Get(), nullptr);
    UninstallScriptBridgeSlots();
    EXPECT_EQ(GetEngineSequenceSlots().CreateScriptClassQuery, nullptr);
}
