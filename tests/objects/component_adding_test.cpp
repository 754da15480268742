/*
 * Tests adding components to an entity by class id, by name and as part of creating the entity.
 * The fixture hooks a probe's handler to ComponentAddedMessage, so that the order of additions can
 * be read from the handler log. Refusals are judged by a null answer, a fragment of the error text
 * and a component list that has not changed. Required classes are pulled in ahead of the requested
 * one, which is why the expected lists are longer than the calls suggest and why their order
 * matters.
 */
#include "objects/component_adding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/message_catalogue.h"
#include "tests/objects/lifecycle_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class ComponentAddingTest : public LifecycleTest {
protected:
    void RegisterHandlers() override
    {
        // An override replaces the inherited version, so the entity handlers are registered by
        // this explicit call before the probe's own is added.
        EntityTest::RegisterHandlers();
        MessageTable::Get().RegisterHandler(Probe::typeRecord, ComponentAddedMessage, &ProbeHandler, nullptr);
    }
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(ComponentAddingTest, RequiredClassesAreAddedFirstAndTheRequestedOneIsAnswered)
{
    Entity* entity = MakeEntityWithTransform("Body");
    AddComponent(entity);  // a probe that hears ComponentAddedMessage
    // Drops whatever the setup logged, so that the two entries counted below belong to the joint
    // call alone.
    HandlerLog().clear();
    // Starts with text in it to show that a successful call empties the string.
    CoreString error("stale");
    Component* joint = ::AddComponent(entity, 57, nullptr, &error);
    ASSERT_NE(joint, nullptr);
    EXPECT_STREQ(joint->GetClassName(), "Joint");
    EXPECT_EQ(ComponentClasses(entity), (Names{"Transform", "Probe", "Rigidbody", "Joint"}));
    EXPECT_TRUE(error.empty());
    // One added message per new component, in creation order.
    ASSERT_EQ(HandlerLog().size(), 2u);
    // Index 0 is the transform, 1 the probe and 2 the rigid body that was added on the joint's
    // behalf.
    EXPECT_EQ(HandlerLog()[0].data.AsPointer<Component>(), entity->GetComponentAtIndex(2));
    EXPECT_EQ(HandlerLog()[1].data.AsPointer<Component>(), joint);

    // A renderer needs a transform: on an entity without one, the transform comes first.
    Entity* bare = MakeEntity("Bare");
    // Class 102 needs 4 and 23, so one request on an empty entity creates three components.
    ASSERT_NE(::AddComponent(bare, 102, nullptr, nullptr), nullptr);
    EXPECT_EQ(ComponentClasses(bare), (Names{"Transform", "MeshRenderer", "TextRenderer"}));
}

TEST_F(ComponentAddingTest, RefusalsGiveTheirTextAndLeaveTheEntityAsItWas)
{
    struct Case {
        const char* what;
        int32_t classId;
        const char* wantText;
    };
    // Each row relies on the components added in the loop: the rigid body blocks class 61, the
    // transform blocks 4 and the plain component blocks a second 143. The last two rows fail
    // because of the class itself.
    const Case cases[] = {
        {"2D collider beside a 3D body", 61, "conflicts with the existing component 'Rigidbody'"},
        {"a second transform", 4, "already has one"},
        {"a repeat of a class that may not repeat", 143, "already has one"},
        {"an abstract class", 56, "'Collider' is an abstract class"},
        {"a class that is no component", FixtureMaterial::PersistentId, "'FixtureMaterial' is not a component class"},
    };
    // A new entity for each case keeps one refusal from affecting the next.
    for (const Case& c : cases) {
        Entity* entity = MakeEntityWithTransform(c.what);
        AddComponent<RigidbodyClass>(entity);
        AddComponent<PlainComponentClass>(entity);
        const Names before = ComponentClasses(entity);
        CoreString error;
        EXPECT_EQ(::AddComponent(entity, c.classId, nullptr, &error), nullptr) << c.what;
        EXPECT_NE(error.find(c.wantText), CoreString::npos) << c.what << ": " << error.c_str();
        EXPECT_EQ(ComponentClasses(entity), before) << c.what;
    }

    // A body that comes in the same call as a joint conflicting with it (75 derives from 50
    // here): the planned-conflict text names the conflicting base.
    Entity* fresh = MakeEntityWithTransform("Fresh");
    CoreString error;
    // The conflict is found while the additions are still a plan: the rigid body that class 75
    // would bring is never created, and only the transform remains.
    EXPECT_EQ(::AddComponent(fresh, 75, nullptr, &error), nullptr);
    EXPECT_NE(error.find("'Rigidbody' to 'Fresh': it conflicts with 'Rigidbody2D'"), CoreString::npos)
        << error.c_str();
    EXPECT_EQ(ComponentClasses(fresh), (Names{"Transform"}));
}

TEST_F(ComponentAddingTest, EntitiesClosedToNewComponentsRefuseThem)
{
    Entity* dying = MakeEntityWithTransform("Dying");
    // The state is forced from outside and put back to 0 after the check, so it does not outlast
    // this step.
    EntityTestAccess::SetActivationState(*dying, Entity::BeingDestroyed);
    CoreString error;
    EXPECT_EQ(::AddComponent(dying, 143, nullptr, &error), nullptr);
    EXPECT_NE(error.find("being destroyed"), CoreString::npos);
    EntityTestAccess::SetActivationState(*dying, 0);

    Entity* closed = MakeEntityWithTransform("Closed");
    closed->SetPersistent(true);
    // The refusal needs both conditions, the persistent mark and this flag. Further down only the
    // mark is removed, the flag stays set, and the same call succeeds.
    closed->SetHandlingFlags(NativeObject::HandlingNoComponentsOnPersistent);
    EXPECT_EQ(::AddComponent(closed, 143, nullptr, &error), nullptr);
    EXPECT_NE(error.find("no components may be added to this entity"), CoreString::npos);
    // Flag 8 only closes persistent entities.
    closed->SetPersistent(false);
    EXPECT_NE(::AddComponent(closed, 143, nullptr, nullptr), nullptr);
    // Transform and the one accepted component; the refused attempt left nothing behind.
    EXPECT_EQ(closed->GetComponentCount(), 2u);
}

TEST_F(ComponentAddingTest, RequireConcreteClassNamesEveryConcreteDerivedClass)
{
    Entity* entity = MakeEntity("Needy");
    CoreString error;
    EXPECT_TRUE(RequireConcreteClass(entity, 65, &error));
    // Class 25 is abstract, so the text has to offer the concrete classes under it and must not
    // offer the abstract base itself as a choice.
    EXPECT_FALSE(RequireConcreteClass(entity, 25, &error));
    EXPECT_NE(error.find("'Needy'"), CoreString::npos);
    EXPECT_NE(error.find("'MeshRenderer' or 'TextRenderer'"), CoreString::npos) << error.c_str();
    EXPECT_EQ(error.find("'Renderer' or"), CoreString::npos);
}

TEST_F(ComponentAddingTest, AddComponentByNameTellsUnknownNamesFromNonComponents)
{
    Entity* entity = MakeEntityWithTransform("Named");
    CoreString error;
    // The name is given with its namespace here, while the creation test below uses the bare
    // "PlainComponent" for the same class.
    Component* plain = AddComponentByName(entity, "Engine.Core.PlainComponent", &error);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetTypeRecord(), &PlainComponentClass::typeRecord);
    EXPECT_EQ(AddComponentByName(entity, "NoSuchClass", &error), nullptr);
    EXPECT_NE(error.find("no class of that name exists"), CoreString::npos);
    EXPECT_EQ(AddComponentByName(entity, "FixtureMaterial", &error), nullptr);
    EXPECT_NE(error.find("not a component class"), CoreString::npos);
}

TEST_F(ComponentAddingTest, CreateWithComponentsReportsEachFailureAndGoesOn)
{
    ReportCapture capture;
    // Of the four names the second is unknown and the fourth repeats a class that may not repeat.
    // That makes two reports and two components, and the entity is still created.
    Entity* entity = Entity::CreateWithComponents("Made", {"Transform", "NoSuchClass", "PlainComponent", "PlainComponent"});
    ASSERT_NE(entity, nullptr);
    EXPECT_TRUE(entity->IsActive());
    EXPECT_STREQ(entity->GetName(), "Made");
    EXPECT_EQ(ComponentClasses(entity), (Names{"Transform", "PlainComponent"}));
    EXPECT_EQ(capture.Count(), 2u);

    Entity* hidden = Entity::CreateWithComponentsAndFlags("Hidden", false, 4, {"Transform"});
    EXPECT_FALSE(hidden->IsActive());
    EXPECT_EQ(hidden->GetComponentAtIndex(0)->GetHandlingFlags(), 4u);
}
