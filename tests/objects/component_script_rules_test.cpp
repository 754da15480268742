// The script branches of adding and removing components, over a fake script bridge: script
// classes are plain records, a script asset is its class, and attaching a script gives the
// behaviour a wrapper of that class.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "objects/component_adding.h"
#include "objects/object_destruction.h"
#include "objects/script_bridge_object_slots.h"
#include "objects/script_class_slots.h"
#include "tests/objects/lifecycle_test_support.h"

namespace {

// The tests fill this by position, as in {"Marked", nullptr, "", {}, true}, so the order of the
// fields is part of its use. A new field belongs at the end, or the existing initialisers would
// shift.
struct FakeScriptClass {
    const char* name;
    FakeScriptClass* base = nullptr;
    const char* space = "";
    // May hold null entries, which the fake bridge hands on as they are.
    std::vector<FakeScriptClass*> required = {};
    bool marksDisallowMultiple = false;
    bool hasAsset = true;
    // 0 means valid; any other value is the code that picks the refusal text.
    int32_t validity = 0;
    bool classMissing = false;
};

struct FakeWrapper {
    FakeScriptClass* scriptClass;
};

// The slots pass classes and assets as untyped pointers. In this fake both are the same
// FakeScriptClass address, so one cast serves for either.
FakeScriptClass* AsClass(void* scriptClass) { return static_cast<FakeScriptClass*>(scriptClass); }

class ComponentScriptRulesTest : public LifecycleTest {
protected:
    // Components keep pointers to these wrappers. A deque leaves existing elements in place when
    // one is appended, where a vector could move them and leave the pointers dangling. It is
    // static because the slot lambdas capture nothing and so cannot reach the fixture object.
    static inline std::deque<FakeWrapper> wrappers;
    // The script-side face of the native rigid body class; ScriptClassOfNativeClass below ties the
    // two together by this address.
    static inline FakeScriptClass rigidbodyType{"Rigidbody", nullptr, "Engine.Core"};

    void SetUp() override
    {
        LifecycleTest::SetUp();
        // Static storage outlives a single test, so the wrappers of the previous one are dropped
        // here.
        wrappers.clear();
        // Each wrapper gets the same constant handle and freeing does nothing, since the wrappers
        // are owned by the deque.
        GetScriptBridgeSlots().NewPinnedHandle = [](void*) -> ScriptGCHandle { return 7; };
        GetScriptBridgeSlots().FreeHandle = [](ScriptGCHandle) {};
        ScriptClassSlots& classes = GetScriptClassSlots();
        classes.ClassOfWrapper = [](void* wrapper) -> void* { return static_cast<FakeWrapper*>(wrapper)->scriptClass; };
        // The walk begins at the base, so a class does not count as a subclass of itself.
        classes.IsSubclassOf = [](void* scriptClass, void* base) {
            for (FakeScriptClass* c = AsClass(scriptClass)->base; c != nullptr; c = c->base) {
                if (c == base)
                    return true;
            }
            return false;
        };
        classes.ClassName = [](void* scriptClass) { return AsClass(scriptClass)->name; };
        ScriptBridgeObjectSlots& bridge = GetScriptBridgeObjectSlots();
        ScriptBehaviourObjectSlots& behaviours = GetScriptBehaviourObjectSlots();
        // The asset is the class pointer itself, or null when the class is marked as having none.
        behaviours.FindScriptAssetOfClass = [](void* scriptClass) -> void* {
            return AsClass(scriptClass)->hasAsset ? scriptClass : nullptr;
        };
        behaviours.ValidateScriptAsset = [](void* asset, bool& classMissing) {
            classMissing = AsClass(asset)->classMissing;
            return AsClass(asset)->validity;
        };
        behaviours.ScriptAssetName = [](void* asset) { return AsClass(asset)->name; };
        behaviours.RequiredTypes = [](void* scriptClass, DynamicArray<void*>& out) {
            for (FakeScriptClass* type : AsClass(scriptClass)->required)
                out.PushBack(type);
        };
        // Unlike IsSubclassOf, this walk begins at the class itself and answers the nearest marked
        // one: for a "Derived" without a mark under a marked "Marked" it gives "Marked".
        behaviours.DisallowMultipleClass = [](void* scriptClass) -> void* {
            for (FakeScriptClass* c = AsClass(scriptClass); c != nullptr; c = c->base) {
                if (c->marksDisallowMultiple)
                    return c;
            }
            return nullptr;
        };
        bridge.ClassNamespace = [](void* scriptClass) { return AsClass(scriptClass)->space; };
        bridge.ScriptClassOfNativeClass = [](const TypeRecord* record) -> void* {
            return record == &RigidbodyClass::typeRecord ? &rigidbodyType : nullptr;
        };
        // The asset argument is ignored; the wrapper only needs to lead back to its class, which
        // ClassOfWrapper reads.
        behaviours.AttachScript = [](Component* behaviour, void*, void* scriptClass) {
            behaviour->SetScriptWrapper(&wrappers.emplace_back(FakeWrapper{AsClass(scriptClass)}));
        };
    }
    void TearDown() override
    {
        // The objects go while the fake slots are still installed; with the tables reset first,
        // their destruction would run against empty slots.
        DestroyAllObjects();
        GetScriptBridgeObjectSlots() = ScriptBridgeObjectSlots{};
        GetScriptBehaviourObjectSlots() = ScriptBehaviourObjectSlots{};
        GetScriptClassSlots() = ScriptClassSlots{};
        // Only the two entries that SetUp replaced are cleared here, whereas the other three
        // tables are reset whole.
        GetScriptBridgeSlots().NewPinnedHandle = nullptr;
        GetScriptBridgeSlots().FreeHandle = nullptr;
        LifecycleTest::TearDown();
    }
    // Lists the components in order, by script class name where there is one and by native class
    // name otherwise, so mixed entities can be compared in one go.
    static std::vector<std::string> Scripts(const Entity* entity)
    {
        std::vector<std::string> names;
        for (uint32_t index = 0; index < entity->GetComponentCount(); ++index) {
            void* scriptClass = ScriptClassOfComponent(*entity->GetComponentAtIndex(index));
            names.emplace_back(scriptClass != nullptr ? AsClass(scriptClass)->name
                                                      : entity->GetComponentAtIndex(index)->GetClassName());
        }
        return names;
    }
};

}  // namespace

TEST_F(ComponentScriptRulesTest, AnInvalidScriptIsRefusedWithTheTextOfItsCode)
{
    struct Case {
        FakeScriptClass scriptClass;
        const char* wantText;
    };
    // The code chooses the text, and 9, which has no text of its own, falls back to the general
    // "not valid". "NoAsset" keeps validity 0 and is refused because no asset is found for it.
    Case cases[] = {
        {{"NeedsCompiling", nullptr, "", {}, false, true, -3}, "compiled again"},
        {{"Misnamed", nullptr, "", {}, false, true, -2, true}, "class cannot be found"},
        {{"NotABehaviour", nullptr, "", {}, false, true, -1}, "not a behaviour"},
        {{"Abstract", nullptr, "", {}, false, true, -4}, "is abstract"},
        {{"Generic", nullptr, "", {}, false, true, -5}, "is generic"},
        {{"EditorOnly", nullptr, "", {}, false, true, -6}, "editor class"},
        {{"Odd", nullptr, "", {}, false, true, 9}, "not valid"},
        {{"NoAsset", nullptr, "", {}, false, false}, "script asset is missing"},
    };
    Entity* entity = MakeEntityWithTransform("Scripted");
    for (Case& c : cases) {
        CoreString error;
        EXPECT_EQ(::AddComponent(entity, ScriptBehaviourClassId, &c.scriptClass, &error), nullptr) << c.wantText;
        EXPECT_NE(error.find(c.wantText), CoreString::npos) << error.c_str();
    }
    // One entity served all eight refusals and still has nothing but its transform.
    EXPECT_EQ(entity->GetComponentCount(), 1u);
}

TEST_F(ComponentScriptRulesTest, ADisallowMultipleMarkRefusesASecondBehaviourOfTheMarkedClass)
{
    FakeScriptClass marked{"Marked", nullptr, "", {}, true};
    FakeScriptClass derived{"Derived", &marked};
    Entity* entity = MakeEntityWithTransform("Unique");
    // The derived class carries no mark of its own; the rule reaches it through its base.
    ASSERT_NE(::AddComponent(entity, ScriptBehaviourClassId, &derived, nullptr), nullptr);
    CoreString error;
    // The component already present is of the derived class, so the text has to name both it and
    // the marked base that forbids the second one.
    EXPECT_EQ(::AddComponent(entity, ScriptBehaviourClassId, &marked, &error), nullptr);
    EXPECT_NE(error.find("'Derived', derived from 'Marked'"), CoreString::npos) << error.c_str();

    Entity* other = MakeEntityWithTransform("Other");
    ASSERT_NE(::AddComponent(other, ScriptBehaviourClassId, &marked, nullptr), nullptr);
    // The same pair in reverse order: the mark found through the new class's base is checked
    // against the "Marked" already there.
    EXPECT_EQ(::AddComponent(other, ScriptBehaviourClassId, &derived, &error), nullptr);
    EXPECT_NE(error.find("already has a 'Marked', which may appear only once"), CoreString::npos) << error.c_str();
}

TEST_F(ComponentScriptRulesTest, ScriptRequirementsAreAddedFirstAndGuardRemoval)
{
    FakeScriptClass helper{"Helper"};
    // The null entry adds no component, as the list of four names below shows.
    FakeScriptClass needy{"Needy", nullptr, "", {&rigidbodyType, &helper, nullptr}};
    Entity* entity = MakeEntityWithTransform("Needy entity");
    Component* behaviour = ::AddComponent(entity, ScriptBehaviourClassId, &needy, nullptr);
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(Scripts(entity), (std::vector<std::string>{"Transform", "Rigidbody", "Helper", "Needy"}));

    // The rigid body and the helper script are needed; the needing script itself is not.
    CoreString error;
    // Here -1 stands for removal without a replacement; the last check passes a class id in its
    // place and is allowed.
    EXPECT_FALSE(CanRemoveComponent(entity->GetComponentAtIndex(1), -1, &error));
    EXPECT_NE(error.find("Cannot remove Rigidbody: Needy (Script) depends on it"), CoreString::npos) << error.c_str();
    EXPECT_FALSE(CanRemoveComponent(entity->GetComponentAtIndex(2), -1, &error));
    EXPECT_NE(error.find("Cannot remove Helper (Script)"), CoreString::npos) << error.c_str();
    // Nothing requires the needy script, so it can go although its own requirements stay.
    EXPECT_TRUE(CanRemoveComponent(behaviour, -1, &error));
    // A replacement of the required class satisfies the script.
    EXPECT_TRUE(CanRemoveComponent(entity->GetComponentAtIndex(1), RigidbodyClass::PersistentId, &error));
}
