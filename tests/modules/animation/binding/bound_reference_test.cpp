// The managed object-reference kind of bound properties on the fake script runtime: the slot
// of a script component's field takes the wrapper of the referenced object, through the
// runtime's write barrier.

#include <gtest/gtest.h>

#include "modules/animation/binding/bound_property.h"
#include "tests/scripting/script_behaviour_fixture.h"

// The same reference has two forms here: the property's calls take and return an instance id,
// while the field in memory holds a pointer to the wrapper, and both are checked after a store.
TEST_F(ScriptBehaviourTest, AnAnimatedReferenceFieldHoldsTheWrapperOfTheObject)
{
    ScriptClassPtr klass = ScriptClassNamed("SpriteSwap");
    const ScriptFieldPtr field = fake.AddField(klass, "sprite", ScriptFakeRuntime::TypeOf(engineObject));
    Entity* entity = MakeEntity("animated");
    Behaviour* owner = AddBehaviour(entity, klass);
    Behaviour* referenced = AddBehaviour(entity, ScriptClassNamed("Frame"));
    ASSERT_NE(owner->Instance(), nullptr);
    // The slot is the start of the wrapper in memory plus the field's offset, so the property
    // works on the very bytes that FieldWord reads.
    void* slot = static_cast<char*>(static_cast<void*>(owner->Instance())) + ScriptField::Offset(field);
    const BoundProperty property{.valueAddress = slot, .kind = BoundPropertyKind::ObjectReference, .target = owner};

    // Taken after the setup, so only the stores of this test enter the difference.
    const uint32_t barrierStores = fake.Calls(ScriptRuntimeEntry::SetFieldRef);
    EXPECT_TRUE(BoundProperties::SetObjectRef(property, referenced->GetInstanceId()));
    EXPECT_EQ(fake.FieldWord(owner->Instance(), field), referenced->Instance());
    EXPECT_EQ(BoundProperties::GetObjectRef(property), referenced->GetInstanceId());
    EXPECT_FALSE(BoundProperties::SetObjectRef(property, referenced->GetInstanceId())) << "the same reference";
    EXPECT_TRUE(BoundProperties::SetObjectRef(property, 0)) << "emptied while it held a reference";
    EXPECT_EQ(fake.FieldWord(owner->Instance(), field), nullptr);
    EXPECT_EQ(BoundProperties::GetObjectRef(property), 0);
    EXPECT_FALSE(BoundProperties::SetObjectRef(property, 0));
    // Four calls make four stores, the two that returned false among them: false means the value
    // stayed the same, not that nothing was stored.
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::SetFieldRef), barrierStores + 4) << "every store through the barrier";
    EXPECT_EQ(BoundProperties::GetFloat(property), 0.0f) << "no float form";
}
