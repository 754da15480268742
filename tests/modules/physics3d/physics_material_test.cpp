// Physics materials: combine numbering, clamps and reports, per-owner copies and the SDK
// default material.

#include <gtest/gtest.h>

#include <cmath>

#include "modules/physics3d/physics_material.h"
#include "tests/modules/physics3d/physics3d_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Checks that a physics material and the SDK material behind it agree. Materials come from
// MakeMaterial, are changed through their setters, and are then read both through their own
// getters and through the SDK. Copies made for an owner are told apart by pointer and owner id.
// The last test goes through the manager, which applies one material to the SDK's default
// material.
class PhysicsMaterialTest : public Physics3DFixture {
protected:
    // Makes a material ready for use in three steps: it is produced, Reset gives it its default
    // values, and OnLoaded follows, after which the tests can rely on GetSdkMaterial.
    PhysicsMaterial* MakeMaterial()
    {
        auto* material = static_cast<PhysicsMaterial*>(
            ProduceObject(&PhysicsMaterial::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        material->Reset();
        material->OnLoaded(LoadMode::InPlace);
        return material;
    }
};

}  // namespace

TEST_F(PhysicsMaterialTest, CombineModesSwapMinimumAndMultiplyForScripts)
{
    PhysicsMaterial* material = MakeMaterial();
    // Pairs of script number and stored number. 1 and 2 change places, 0 and 3 stay, and numbers
    // outside 0 to 3, here 7 and -1, become 0.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {7, 0}, {-1, 0}};
    for (const auto& [script, stored] : cases) {
        material->SetFrictionCombine(script);
        material->SetBounceCombine(script);
        EXPECT_EQ(material->GetStoredFrictionCombine(), stored) << script;
        EXPECT_EQ(material->GetStoredBounceCombine(), stored) << script;
        // The SDK gets the stored number, so script mode 1 must arrive there as 2.
        EXPECT_EQ(static_cast<int32_t>(PhysicsSdk::GetFrictionCombine(material->GetSdkMaterial())), stored);
    }
    material->SetFrictionCombine(1);
    // Stored as 2 and swapped back on reading, so a script sees the number it set.
    EXPECT_EQ(material->GetFrictionCombine(), 1);
    // The way back has the same rule for numbers outside the range.
    EXPECT_EQ(PhysicsMaterial::ToScriptCombine(7), 0);
}

TEST_F(PhysicsMaterialTest, OutOfRangeValuesAreReportedAndClamped)
{
    PhysicsMaterial* material = MakeMaterial();
    struct Case {
        const char* name;
        // Setter and getter are member pointers, so one loop runs all the properties and a new
        // case is one more row.
        void (PhysicsMaterial::*set)(float);
        float (PhysicsMaterial::*get)() const;
        float given;
        float stored;
        size_t reports;
    };
    const Case cases[] = {
        {"bounciness above 1", &PhysicsMaterial::SetBounciness, &PhysicsMaterial::GetBounciness, 1.5f, 1.0f, 1},
        {"negative bounciness", &PhysicsMaterial::SetBounciness, &PhysicsMaterial::GetBounciness, -0.5f, 0.0f, 1},
        {"NaN bounciness", &PhysicsMaterial::SetBounciness, &PhysicsMaterial::GetBounciness, NAN, 0.0f, 1},
        {"bounciness in range", &PhysicsMaterial::SetBounciness, &PhysicsMaterial::GetBounciness, 0.25f, 0.25f, 0},
        {"negative dynamic friction", &PhysicsMaterial::SetDynamicFriction, &PhysicsMaterial::GetDynamicFriction,
         -1.0f, 0.0f, 1},
        {"negative static friction", &PhysicsMaterial::SetStaticFriction, &PhysicsMaterial::GetStaticFriction, -1.0f,
         0.0f, 1},
        {"friction in range", &PhysicsMaterial::SetDynamicFriction, &PhysicsMaterial::GetDynamicFriction, 0.3f, 0.3f,
         0},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the count belongs to a single setter call.
        ReportCapture reports;
        (material->*c.set)(c.given);
        // NaN compares false with everything, so a clamp made of plain comparisons can let it
        // through; that case expects 0 and a report.
        EXPECT_EQ((material->*c.get)(), c.stored) << c.name;
        EXPECT_EQ(reports.Count(), c.reports) << c.name;
    }
    // These are the values of the last bounciness case and the last dynamic friction case, both in
    // range, so the order of the table matters here.
    EXPECT_EQ(PhysicsSdk::GetRestitution(material->GetSdkMaterial()), 0.25f);
    EXPECT_EQ(PhysicsSdk::GetDynamicFriction(material->GetSdkMaterial()), 0.3f);
}

TEST_F(PhysicsMaterialTest, GetInstanceCopiesOncePerOwner)
{
    PhysicsMaterial* shared = MakeMaterial();
    shared->SetName("Ice");
    shared->SetDynamicFriction(0.05f);
    Entity* first = MakeEntity("First", {0.0f, 0.0f, 0.0f}, {});
    Entity* second = MakeEntity("Second", {0.0f, 0.0f, 0.0f}, {});

    // The shared material has no owner yet, so asking for the first entity's instance makes a copy
    // with its values, that entity's id and a marked name.
    PhysicsMaterial* copy = PhysicsMaterial::GetInstance(shared, first);
    ASSERT_NE(copy, shared);
    EXPECT_EQ(copy->GetOwnerId(), first->GetInstanceId());
    EXPECT_EQ(copy->GetDynamicFriction(), 0.05f);
    EXPECT_STREQ(copy->GetName(), "Ice (Instance)");
    EXPECT_NE(copy->GetSdkMaterial(), nullptr);
    // The copy already belongs to this owner and comes back as it is; otherwise every access would
    // make another copy.
    EXPECT_EQ(PhysicsMaterial::GetInstance(copy, first), copy);

    // The same copy asked for by another owner is copied again, so the two entities never share an
    // instance.
    PhysicsMaterial* other = PhysicsMaterial::GetInstance(copy, second);
    EXPECT_NE(other, copy);
    EXPECT_EQ(other->GetOwnerId(), second->GetInstanceId());

    // With no source and no owner a new material with owner id 0 is made. A null owner matches
    // that id, so the second call returns the same object.
    PhysicsMaterial* fresh = PhysicsMaterial::GetInstance(nullptr, nullptr);
    EXPECT_EQ(fresh->GetOwnerId(), 0);
    EXPECT_EQ(PhysicsMaterial::GetInstance(fresh, nullptr), fresh);
}

TEST_F(PhysicsMaterialTest, TheDefaultMaterialsBouncinessReachesTheSdkAtOnceItsFrictionLater)
{
    PhysicsMaterial* material = MakeMaterial();
    // Setting the reference alone is followed by an explicit apply, which carries the material's
    // values to the SDK default.
    manager->SetDefaultMaterialRef(ObjectRef{material->GetInstanceId()});
    manager->ApplyDefaultMaterial();
    PhysicsSdk::Material* sdkDefault = Physics3D::GetDefaultSdkMaterial();
    EXPECT_EQ(PhysicsSdk::GetDynamicFriction(sdkDefault), 0.6f);

    material->SetBounciness(0.75f);
    EXPECT_EQ(PhysicsSdk::GetRestitution(sdkDefault), 0.75f);
    material->SetDynamicFriction(0.1f);
    // The material itself now holds 0.1, but the SDK default keeps the 0.6 applied before until
    // the material is loaded again.
    EXPECT_EQ(PhysicsSdk::GetDynamicFriction(sdkDefault), 0.6f);
    material->OnLoaded(LoadMode::InPlace);
    EXPECT_EQ(PhysicsSdk::GetDynamicFriction(sdkDefault), 0.1f);

    // An empty reference brings back the built-in values, friction 0.6 and bounciness 0, and drops
    // the 0.1 and 0.75 of the former material.
    manager->SetDefaultMaterialRef(ObjectRef{});
    manager->ApplyDefaultMaterial();
    EXPECT_EQ(PhysicsSdk::GetDynamicFriction(sdkDefault), 0.6f);
    EXPECT_EQ(PhysicsSdk::GetRestitution(sdkDefault), 0.0f);
}
