// The 3D ray queries' native calls on the fake script runtime: directions too short to
// normalise, directions made unit, hits that reach scripts with their colliders' wrappers, the
// all forms' arrays and the into-array form's count.

#include <gtest/gtest.h>

#include <cstring>

#include "modules/physics3d/bindings/physics3d_bindings.h"
#include "modules/physics3d/bindings/physics_script_classes.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_manager.h"
#include "objects/global_manager_table.h"
#include "runtime/time_manager.h"
#include "scripting/script_array.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// Calls the ray query natives by their script names against a real physics scene and reads the
// results as scripts would see them. SetUp declares the hit value type, starts the managers that
// bring up the scene and registers the bindings; tests then place boxes along an axis and cast
// from the origin. Results come back as a ScriptRayHit, made of raw value bytes and a collider
// wrapper, or as script arrays of them. The class set-up has to come before the first query,
// because the cache of physics script classes is built on first use. A derived fixture leaves the
// hit type out to exercise the failure path.
class Physics3DQueryBindingsTest : public BindingTest {
protected:
    void RegisterMoreClasses() override { Physics3D::RegisterClasses(); }
    void SetUp() override
    {
        BindingTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the rest would run on a half-started runtime.
        if (HasFatalFailure())
            return;
        // The value size is that of the native struct, so array elements have the same stride on
        // both sides.
        if (declareHitClass)
            hitClass = EngineClass("RaycastHit", nullptr,
                                   ScriptFakeClassDeclaration{.isValueType = true, .valueSize = sizeof(ScriptRayHit)});
        // Runs after the hit class is declared, so that the rebuilt index can take it in.
        core->RebuildNativeClassIndex();
        // A cache that an earlier build made without these classes goes: the next use builds it.
        PhysicsScriptClasses::Free();
        time = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        manager = static_cast<PhysicsManager*>(
            ProduceObject(&PhysicsManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        SetGlobalManager(PhysicsManager::Slot, manager);
        ASSERT_NE(Physics3D::GetScene(), nullptr);
        Physics3DBindings::RegisterAll();
        // Drops whatever start-up reported, so a test sees its own reports alone.
        reports.Clear();
    }
    void TearDown() override
    {
        // A cache built during this test must not carry its classes into the next start-up, so it
        // goes before the base fixture is torn down.
        PhysicsScriptClasses::Free();
        BindingTest::TearDown();
    }

    // A unit box collider at the position.
    static BoxShapeCollider* Box(const Vector3f& position)
    {
        Entity* entity = Entity::CreateWithComponents("Box", {"Transform"});
        // Placed before the collider is added, so the shape is created where the rays expect it.
        entity->GetTransform()->SetPosition(position);
        Entity::AddComponentsByName(entity, {"BoxCollider"});
        return static_cast<BoxShapeCollider*>(entity->QueryComponentByTypeRange(BoxShapeCollider::typeRecord));
    }
    ScriptArrayPtr Hits(uint32_t length) { return ScriptArray::New(hitClass, sizeof(ScriptRayHit), length); }
    static const ScriptRayHit& Element(ScriptArrayPtr array, uint32_t index)
    {
        // The reference points into the array's own storage, so it shows later writes and is
        // usable only while the array lives.
        return *reinterpret_cast<const ScriptRayHit*>(ScriptArray::ElementAddress(array, index, sizeof(ScriptRayHit)));
    }
    static float DistanceOf(const ScriptRayHit& hit)
    {
        float distance = 0.0f;
        // The values are raw bytes laid out as a RayHitRecord; copying the float out avoids
        // reading it through a pointer of the wrong type.
        std::memcpy(&distance, hit.values + offsetof(RayHitRecord, distance), sizeof(distance));
        return distance;
    }

    // Read once in SetUp, so a derived fixture has to change it in its constructor.
    bool declareHitClass = true;
    ScriptClassPtr hitClass = nullptr;
    TimeManager* time = nullptr;
    PhysicsManager* manager = nullptr;
    const Vector3f origin{0.0f, 0.0f, 0.0f};
};

// Minus one has all 32 bits set, so the mask lets every layer through.
constexpr int32_t AllLayers = -1;

// A zero vector has no direction to normalise, so each form must report no hit even though a box
// stands nearby.
TEST_F(Physics3DQueryBindingsTest, AShortDirectionFindsNothingAndTouchesOnlyTheHitsCollider)
{
    Box({0, 0, 5});
    const Vector3f zero{0, 0, 0};
    ScriptRayHit hit;
    // The fill pattern and the non-null collider make any write visible: the value bytes must
    // survive while the collider is reset to null.
    std::memset(hit.values, 0x5A, sizeof(hit.values));
    hit.collider = reinterpret_cast<void*>(uintptr_t{0x1234});
    EXPECT_FALSE(Call<bool>("Engine.Core.Physics::Raycast", &origin, &zero, &hit, 100.0f, AllLayers, 0));
    EXPECT_EQ(hit.collider, nullptr);
    for (uint8_t byte : hit.values)
        ASSERT_EQ(byte, 0x5A);
    EXPECT_FALSE(Call<bool>("Engine.Core.Physics::RaycastTest", &origin, &zero, 100.0f, AllLayers, 0));
    // No hits means an array of length zero, not null, so a script can loop over the result
    // without a check.
    ScriptArrayPtr all = Call<ScriptArrayPtr>("Engine.Core.Physics::RaycastAll", &origin, &zero, 100.0f, AllLayers, 0);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(ScriptArray::Length(all), 0u);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics::RaycastNonAlloc", &origin, &zero, Hits(4), 100.0f, AllLayers, 0), 0);
}

TEST_F(Physics3DQueryBindingsTest, ALongDirectionActsAsItsUnitVectorAndTheHitNamesTheCollidersWrapper)
{
    BoxShapeCollider* box = Box({0, 0, 5});
    const Vector3f unit{0, 0, 1};
    const Vector3f twice{0, 0, 2};
    ScriptRayHit viaUnit{}, viaTwice{};
    ASSERT_TRUE(Call<bool>("Engine.Core.Physics::Raycast", &origin, &unit, &viaUnit, 100.0f, AllLayers, 0));
    ASSERT_TRUE(Call<bool>("Engine.Core.Physics::Raycast", &origin, &twice, &viaTwice, 100.0f, AllLayers, 0));
    // The unit box centred at z 5 has its near face at 4.5.
    EXPECT_NEAR(DistanceOf(viaUnit), 4.5f, 1e-4f);
    // Both casts must agree byte for byte. Had the direction of length 2 been used as it is, the
    // distance could have come out as 2.25, in multiples of that vector.
    EXPECT_EQ(std::memcmp(viaUnit.values, viaTwice.values, sizeof(viaUnit.values)), 0);
    EXPECT_EQ(viaTwice.collider, WrapperOf(box));
    // The maximum distance is in world units too: 4.4 stops short of the face at 4.5 and 4.6
    // reaches it. Scaled by the direction's length, 4.4 would have reached 8.8 and hit.
    EXPECT_FALSE(Call<bool>("Engine.Core.Physics::RaycastTest", &origin, &twice, 4.4f, AllLayers, 0));
    EXPECT_TRUE(Call<bool>("Engine.Core.Physics::RaycastTest", &origin, &twice, 4.6f, AllLayers, 0));
}

TEST_F(Physics3DQueryBindingsTest, TheAllFormGivesAnArrayOfEveryHitAndAnEmptyOneForNone)
{
    BoxShapeCollider* near = Box({0, 0, 5});
    BoxShapeCollider* far = Box({0, 0, 10});
    const Vector3f forward{0, 0, 1};
    const Vector3f up{0, 1, 0};
    ScriptArrayPtr none = Call<ScriptArrayPtr>("Engine.Core.Physics::RaycastAll", &origin, &up, 100.0f, AllLayers, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(ScriptArray::Length(none), 0u);
    ScriptArrayPtr both = Call<ScriptArrayPtr>("Engine.Core.Physics::RaycastAll", &origin, &forward, 100.0f, AllLayers, 0);
    ASSERT_EQ(ScriptArray::Length(both), 2u);
    // The order of the hits is not part of what is tested, so the nearer one is looked up first
    // and the other element must be the farther box.
    const bool nearFirst = Element(both, 0).collider == WrapperOf(near);
    EXPECT_EQ(Element(both, nearFirst ? 1 : 0).collider, WrapperOf(far));
    EXPECT_NEAR(DistanceOf(Element(both, nearFirst ? 0 : 1)), 4.5f, 1e-4f);
}

TEST_F(Physics3DQueryBindingsTest, TheIntoArrayFormFillsNoMoreThanTheArrayAndLeavesTheRest)
{
    // Centres at z 3, 5, 7, 9 and 11 leave gaps of one unit between the boxes, so the ray meets
    // five separate colliders within its 100 units.
    for (int i = 0; i < 5; ++i)
        Box({0, 0, 3.0f + 2.0f * float(i)});
    const Vector3f forward{0, 0, 1};
    ScriptArrayPtr two = Hits(2);
    // Five hits are available but the array holds two, so the count is the number written, not the
    // number found. Which two they are is left open.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics::RaycastNonAlloc", &origin, &forward, two, 100.0f, AllLayers, 0), 2);
    EXPECT_NE(Element(two, 0).collider, nullptr);
    EXPECT_NE(Element(two, 1).collider, nullptr);

    ScriptArrayPtr seven = Hits(7);
    // Marks the two elements beyond the five expected hits; the marks must still be there after
    // the call, as must the null colliders of the fresh array.
    for (uint32_t i = 5; i < 7; ++i)
        std::memset(const_cast<ScriptRayHit&>(Element(seven, i)).values, 0x77, sizeof(ScriptRayHit::values));
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics::RaycastNonAlloc", &origin, &forward, seven, 100.0f, AllLayers, 0), 5);
    for (uint32_t i = 5; i < 7; ++i) {
        EXPECT_EQ(Element(seven, i).values[0], 0x77) << i;
        EXPECT_EQ(Element(seven, i).collider, nullptr) << i;
    }
    // A null array counts as one with no room: zero is returned.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics::RaycastNonAlloc", &origin, &forward, ScriptArrayPtr{}, 100.0f,
                            AllLayers, 0),
              0);
}

// The core assembly without the hit class.
class Physics3DQueryBindingsWithoutHitClassTest : public Physics3DQueryBindingsTest {
protected:
    // The constructor runs before SetUp, which then skips the declaration and leaves hitClass
    // null.
    Physics3DQueryBindingsWithoutHitClassTest() { declareHitClass = false; }
};

TEST_F(Physics3DQueryBindingsWithoutHitClassTest, TheAllFormRaisesInsteadOfHandingTheRuntimeNoClass)
{
    // The box puts a hit on the ray's path, so the null result below comes from the absent class
    // and not from an empty scene.
    Box({0, 0, 5});
    const Vector3f forward{0, 0, 1};
    EXPECT_EQ(Call<ScriptArrayPtr>("Engine.Core.Physics::RaycastAll", &origin, &forward, 100.0f, AllLayers, 0), nullptr);
    EXPECT_NE(Raised().find("RaycastHit"), std::string::npos);
}

}  // namespace
