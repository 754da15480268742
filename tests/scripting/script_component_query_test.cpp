/*
 * Runs component searches over a small tree of five entities and compares the answers as
 * "Entity:Class" text. The fixture builds the tree before each test, and a helper fills in the
 * query that most tests hand to Run. The same search is tried in its three result forms: a new
 * array, a single component, and a caller's list that is filled in place. The remaining tests
 * cover the direct lookups by type and by name, and the exception raised when no type is given.
 */
#include "scripting/script_component_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/instance_id_map.h"
#include "platform/script_runtime/script_native_call.h"
#include "scripting/script_array.h"
#include "tests/scripting/script_behaviour_fixture.h"

namespace {

// The hierarchy of every case:
//   Root [Transform, Mover, Other]
//     Lit [Transform, Mover]
//       Deep [Transform, Sub (derives Mover)]
//     Dark (own flag off) [Transform, Mover, Probing (implements IProbe)]
//       Hidden [Transform, Mover]
class ScriptComponentQueryTest : public ScriptBehaviourTest {
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // A failed assertion in the base SetUp only leaves that function, so it has to be checked
        // here before its classes are used.
        if (HasFatalFailure())
            return;
        probe = fake.AddClass(user, "Game", "IProbe", nullptr, ScriptFakeClassDeclaration{.isInterface = true});
        transformClass = EngineClass("Transform", component);
        fake.AddInterface(transformClass, probe);
        // Runs after Transform and its interface are added and before the first entity is made, so
        // the index takes in both.
        core->RebuildNativeClassIndex();
        mover = ScriptClassNamed("Mover");
        other = ScriptClassNamed("Other");
        sub = ScriptClassNamed("Sub", mover);
        probing = ScriptClassNamed("Probing");
        fake.AddInterface(probing, probe);

        rootEntity = MakeEntity("Root");
        lit = MakeEntity("Lit");
        deep = MakeEntity("Deep");
        // Only Dark has its own flag off. Hidden keeps its flag on and is inactive merely through
        // its parent, which lets the cases tell the two situations apart.
        dark = MakeEntity("Dark", false);
        hidden = MakeEntity("Hidden");
        // The order of these calls sets the order of the children. Lit goes under the root before
        // Dark, and the expected lists have Lit's subtree first.
        Parent(lit, rootEntity);
        Parent(deep, lit);
        Parent(dark, rootEntity);
        Parent(hidden, dark);
        AddBehaviour(rootEntity, mover);
        AddBehaviour(rootEntity, other);
        AddBehaviour(lit, mover);
        AddBehaviour(deep, sub);
        AddBehaviour(dark, mover);
        AddBehaviour(dark, probing);
        AddBehaviour(hidden, mover);
        reports.Clear();
    }

    // "Entity:Class" of the component behind a wrapper.
    static std::string Describe(ScriptObjectPtr wrapper)
    {
        // Gives a missing answer and an empty array slot a text of their own, so both can stand in
        // an expected list.
        if (wrapper == nullptr)
            return "null";
        // Goes from the wrapper to the native component through the instance id. The class name
        // comes from the wrapper instead, so a Sub found by a search for Mover reads as "Sub".
        NativeObject* object = InstanceIdMap::Get()->Find(ScriptWrapper::InstanceId(wrapper));
        auto* component = static_cast<Component*>(object);
        return std::string(component->GetEntity()->GetName()) + ":" +
               ScriptClass::Name(ScriptObject::Class(wrapper));
    }
    // The caller gives the count because a list's backing array can have more slots than there are
    // results.
    static std::vector<std::string> DescribeAll(ScriptArrayPtr array, uint32_t count)
    {
        std::vector<std::string> out;
        for (uint32_t index = 0; index < count; ++index)
            out.push_back(Describe(ScriptArray::GetRef(array, index)));
        return out;
    }
    // Scope 0 walks down to the children and 1 up to the parents; it matters in the cases where
    // recursive is set. The query takes the class's type object, not the class itself.
    ScriptComponentQuery Query(Entity* entity, ScriptClassPtr type, bool recursive, int32_t scope, bool includeInactive)
    {
        ScriptComponentQuery query;
        query.entity = entity;
        query.type = ScriptClass::TypeObject(type);
        query.recursive = recursive ? 1 : 0;
        query.scope = scope;
        query.includeInactive = includeInactive ? 1 : 0;
        query.elementClassIsType = 1;
        return query;
    }

    ScriptClassPtr probe = nullptr;
    ScriptClassPtr transformClass = nullptr;
    ScriptClassPtr mover = nullptr;
    ScriptClassPtr other = nullptr;
    ScriptClassPtr sub = nullptr;
    ScriptClassPtr probing = nullptr;
    Entity* rootEntity = nullptr;
    Entity* lit = nullptr;
    Entity* deep = nullptr;
    Entity* dark = nullptr;
    Entity* hidden = nullptr;
};

// A named function is needed because ScriptNativeCall takes its address as a template argument.
// The query is left without a type on purpose.
void RunWithoutType()
{
    ScriptComponentQuery query;
    ScriptComponentQuery::Run(query);
}

}  // namespace

TEST_F(ScriptComponentQueryTest, WalksFollowTheScopeAndTheActivityRules)
{
    struct Case {
        const char* what;
        Entity* entity;
        ScriptClassPtr type;
        bool recursive;
        int32_t scope;
        bool includeInactive;
        // Expected matches in the order of the walk. The first one doubles as the expected answer
        // of the single form, and an empty list means "null" there.
        std::vector<std::string> all;
    };
    // Hidden shows how the start matters. From the root it is lost along with Dark, yet a search
    // that starts at Dark returns both. Upwards, an inactive entity is only passed over: from
    // Hidden the walk skips Hidden and Dark and still reaches the root.
    const Case cases[] = {
        {"only the entity", rootEntity, mover, false, 0, false, {"Root:Mover"}},
        {"children, inactive skipped with their subtree", rootEntity, mover, true, 0, false,
         {"Root:Mover", "Lit:Mover", "Deep:Sub"}},
        {"children with inactive", rootEntity, mover, true, 0, true,
         {"Root:Mover", "Lit:Mover", "Deep:Sub", "Dark:Mover", "Hidden:Mover"}},
        {"children of an inactive entity find its own", dark, mover, true, 0, false, {"Dark:Mover", "Hidden:Mover"}},
        {"parents skip inactive entities and go on", hidden, mover, true, 1, false, {"Root:Mover"}},
        {"parents with inactive", hidden, mover, true, 1, true, {"Hidden:Mover", "Dark:Mover", "Root:Mover"}},
        {"a derived script class matches", deep, mover, true, 1, false, {"Deep:Sub", "Lit:Mover", "Root:Mover"}},
        {"a native class by its range", rootEntity, transformClass, true, 0, false,
         {"Root:Transform", "Lit:Transform", "Deep:Transform"}},
        {"an interface on native and script classes", dark, probe, false, 0, false,
         {"Dark:Transform", "Dark:Probing"}},
        {"another scope finds nothing", rootEntity, mover, true, 2, true, {}},
        {"no match", lit, other, true, 0, true, {}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        ScriptComponentQuery query = Query(entry.entity, entry.type, entry.recursive, entry.scope, entry.includeInactive);
        ScriptObjectPtr array = ScriptComponentQuery::Run(query);
        ASSERT_NE(array, nullptr) << "the all form without a list answers an array, even empty";
        auto* typed = static_cast<ScriptArrayPtr>(array);
        EXPECT_EQ(ScriptArray::Length(typed), entry.all.size());
        EXPECT_EQ(DescribeAll(typed, ScriptArray::Length(typed)), entry.all);
        // The array's element class is the type asked for, whatever was found: a search for Mover
        // gives a Mover array even when it holds a Sub.
        EXPECT_EQ(ScriptObject::Class(array), ScriptArray::ClassOf(entry.type, 1));

        // Reuses the same query with just this switch changed, so the single answer must be the
        // first element of the array above.
        query.single = 1;
        EXPECT_EQ(Describe(ScriptComponentQuery::Run(query)), entry.all.empty() ? "null" : entry.all.front());
    }
}

TEST_F(ScriptComponentQueryTest, TheAllFormFillsTheListAndReplacesItsArrayOnlyWhenShort)
{
    const ScriptClassPtr list = fake.AddClass(fake.CoreImage(), "System.Collections.Generic", "List`1", root);
    const ScriptTypePtr intType = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
    // The core library's list as the runtime lays it out: a constant first, then the items.
    fake.AddField(list, "DefaultCapacity", intType, 0x10 | 0x40 | 1);
    const ScriptFieldPtr items = fake.AddField(list, "_items", ScriptFakeRuntime::TypeOf(fake.CoreClass("Array")), 1);
    fake.AddField(list, "_size", intType, 1);
    fake.AddField(list, "_version", intType, 1);
    const ScriptObjectPtr listObject = fake.NewObject(list);

    ScriptComponentQuery query = Query(rootEntity, mover, true, 0, true);
    query.resultList = listObject;
    // With a result list set, Run answers null and the matches are read from the list instead.
    EXPECT_EQ(ScriptComponentQuery::Run(query), nullptr);
    // The test never sets _items itself, so an array found here was put there by Run.
    auto* first = static_cast<ScriptArrayPtr>(static_cast<ScriptObjectPtr>(fake.FieldWord(listObject, items)));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(DescribeAll(first, 5),
              (std::vector<std::string>{"Root:Mover", "Lit:Mover", "Deep:Sub", "Dark:Mover", "Hidden:Mover"}));

    // Fewer matches keep the array.
    query.includeInactive = 0;
    // Without inactive entities there are three matches. The array is the same one as before, and
    // slot 3, which held Dark's Mover, must now be null so that no stale component stays behind
    // the results.
    EXPECT_EQ(ScriptComponentQuery::Run(query), nullptr);
    EXPECT_EQ(fake.FieldWord(listObject, items), static_cast<void*>(first));
    EXPECT_EQ(DescribeAll(first, 4), (std::vector<std::string>{"Root:Mover", "Lit:Mover", "Deep:Sub", "null"}));
}

TEST_F(ScriptComponentQueryTest, GetFirstLooksAtTheEntityItselfInactiveOrNot)
{
    EXPECT_EQ(Describe(ScriptComponentQuery::GetFirst(dark, ScriptClass::TypeObject(transformClass))),
              "Dark:Transform");
    EXPECT_EQ(Describe(ScriptComponentQuery::GetFirst(dark, ScriptClass::TypeObject(probing))), "Dark:Probing");
    // Lit has no Other although its parent does, so the null shows that the lookup doesn't climb
    // the tree.
    EXPECT_EQ(Describe(ScriptComponentQuery::GetFirst(lit, ScriptClass::TypeObject(other))), "null");
}

TEST_F(ScriptComponentQueryTest, ANullTypeRaisesTheInvalidArgumentException)
{
    // The call wrapper turns the exception thrown by Run into a pending script exception, which
    // the next line takes out of the fake runtime.
    ScriptNativeCall<&RunWithoutType>::Call();
    ScriptExceptionPtr exception = fake.TakePendingException();
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(fake.ClassNameOf(exception), "ArgumentException");
    EXPECT_EQ(fake.ExceptionMessage(exception), ScriptComponentQuery::NullTypeMessage);
}

TEST_F(ScriptComponentQueryTest, FindByNameTakesNativeClassesThenScriptClassesOfTheEntity)
{
    EXPECT_EQ(Describe(ScriptComponentQuery::FindByName(deep, "Transform")), "Deep:Transform");
    // No script asset names Mover: the class comes from the entity's last behaviour of that
    // name, and the first behaviour deriving from it answers.
    Entity* mixed = MakeEntity("Mixed");
    AddBehaviour(mixed, other);
    // Sub goes in ahead of Mover so that the rule shows: picking the behaviour whose name is
    // exactly Mover would answer "Mixed:Mover" instead of "Mixed:Sub".
    AddBehaviour(mixed, sub);
    AddBehaviour(mixed, mover);
    EXPECT_EQ(Describe(ScriptComponentQuery::FindByName(mixed, "Mover")), "Mixed:Sub");
    EXPECT_EQ(Describe(ScriptComponentQuery::FindByName(mixed, "Other")), "Mixed:Other");
    // Probing is a real script class, but no behaviour on this entity has that name, so it ends
    // like the empty and the unknown name below.
    EXPECT_EQ(ScriptComponentQuery::FindByName(mixed, "Probing"), nullptr);
    EXPECT_EQ(ScriptComponentQuery::FindByName(mixed, ""), nullptr);
    EXPECT_EQ(ScriptComponentQuery::FindByName(mixed, "Nothing"), nullptr);
}
