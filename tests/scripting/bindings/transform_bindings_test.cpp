/*
 * Exercises the Engine.Core.Transform calls on a small hierarchy of one root and three children.
 * Tests act through the script calls and check the result either through another script call or on
 * the native Transform, so both views have to agree. The root is moved, turned and scaled, which
 * makes local and world values differ and shows up any call that confuses them. Vectors and
 * quaternions are passed by address, and results of those types come back through an out pointer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/log/report.h"
#include "math/quaternion.h"
#include "math/vector3.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

constexpr float PoseTolerance = 1e-5f;

// Root at (1, 2, 3), turned a quarter about y and scaled by 2, with three children, each a
// little off the root and turned on its own.
class TransformBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        rootEntity = MakeEntity("Root");
        for (int i = 0; i < 3; ++i) {
            children[i] = MakeEntity(("Child" + std::to_string(i)).c_str());
            Parent(children[i], rootEntity);
        }
        // The children are already attached at this point. Their local values are set outright
        // further down, so whatever attaching did to them is overwritten.
        Transform& top = *rootEntity->GetTransform();
        top.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
        // A quaternion holds the sine and cosine of half the angle: for 90 degrees both are those
        // of 45 degrees, the square root of 0.5.
        top.SetLocalRotation(Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
        top.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
        for (int i = 0; i < 3; ++i) {
            Transform& child = *children[i]->GetTransform();
            // Child 1, for example, sits at local (1, 1, -0.5): scaling gives (2, 2, -1), the
            // quarter turn (-1, 2, -2), and the root's position moves it to (0, 4, 1) in the
            // world.
            child.SetLocalPosition(Vector3f(float(i), 1.0f, -0.5f));
            child.SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
            // The components do not have length 1 as written (child 0: 0.01 + 0.04 + 1 = 1.05
            // squared), and a rotation needs a unit quaternion.
            child.SetLocalRotation(Normalize(Quaternionf(0.1f * float(i + 1), 0.2f, 0.0f, 1.0f)));
        }
        reports.Clear();
    }

    ScriptObjectPtr Of(Entity* entity) { return WrapperOf(entity->GetTransform()); }
    template <class Result = void, class... Arguments>
    Result TransformCall(const char* entry, Arguments... arguments)
    {
        return Call<Result>((std::string("Engine.Core.Transform::") + entry).c_str(), arguments...);
    }

    // The label names the failing comparison, since the reported line is the same for every
    // caller.
    static void ExpectNear(const Vector3f& a, const Vector3f& b, const char* what)
    {
        EXPECT_NEAR(a.x, b.x, PoseTolerance) << what;
        EXPECT_NEAR(a.y, b.y, PoseTolerance) << what;
        EXPECT_NEAR(a.z, b.z, PoseTolerance) << what;
    }
    // The same rotation: q and -q both count.
    static void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b, const char* what)
    {
        // The dot product of two unit quaternions is the cosine of half the angle between them.
        // Near 1 it changes slowly, so a tolerance of 1e-5 accepts about half a degree of
        // difference.
        EXPECT_NEAR(std::fabs(Dot(a, b)), 1.0f, PoseTolerance) << what;
    }

    Entity* rootEntity = nullptr;
    Entity* children[3] = {};
};

}  // namespace

TEST_F(TransformBindingsTest, SiblingOrderAndChildIndicesAsScriptsSeeThem)
{
    // A transform without a parent answers 0.
    EXPECT_EQ(TransformCall<int32_t>("GetSiblingIndex", Of(rootEntity)), 0);
    // Moves 0, 1, 2 to 1, 2, 0: the other children close the gap, so child 1 is now first.
    TransformCall("SetAsLastSibling", Of(children[0]));
    EXPECT_EQ(TransformCall<int32_t>("GetSiblingIndex", Of(children[0])), 2);
    EXPECT_EQ(TransformCall<int32_t>("GetSiblingIndex", Of(children[1])), 0);
    TransformCall("SetAsFirstSibling", Of(children[0]));
    EXPECT_EQ(TransformCall<int32_t>("GetSiblingIndex", Of(children[0])), 0);
    TransformCall("SetSiblingIndex", Of(children[0]), int32_t(1));
    EXPECT_EQ(TransformCall<int32_t>("GetSiblingIndex", Of(children[0])), 1);

    // Order now: 1, 0, 2. The last valid index reads the last child; either side raises.
    EXPECT_EQ(TransformCall<ScriptObjectPtr>("GetChild", Of(rootEntity), int32_t(2)), Of(children[2]));
    EXPECT_EQ(Raised(), "");
    for (int32_t index : {-1, 3}) {
        EXPECT_EQ(TransformCall<ScriptObjectPtr>("GetChild", Of(rootEntity), index), nullptr);
        EXPECT_EQ(RaisedKind(), "EngineException") << index;
    }
    EXPECT_EQ(rootEntity->GetTransform()->GetChildCount(), 3u);
}

TEST_F(TransformBindingsTest, DetachingKeepsEveryWorldPose)
{
    // World poses are taken while the children are still attached, as the reference for both ways
    // of detaching below.
    Vector3f positions[3];
    Quaternionf rotations[3];
    for (int i = 0; i < 3; ++i) {
        positions[i] = children[i]->GetTransform()->GetPosition();
        rotations[i] = children[i]->GetTransform()->GetRotation();
    }
    // Child 0 leaves through a null parent, the other two through DetachChildren, and all three
    // are held to the same rules.
    EXPECT_EQ(TransformCall<int32_t>("SetParent", Of(children[0]), ScriptObjectPtr(nullptr)), 1);
    TransformCall("DetachChildren", Of(rootEntity));
    EXPECT_EQ(rootEntity->GetTransform()->GetChildCount(), 0u);
    for (int i = 0; i < 3; ++i) {
        Transform& child = *children[i]->GetTransform();
        EXPECT_EQ(child.GetParent(), nullptr) << i;
        ExpectNear(child.GetPosition(), positions[i], "position");
        ExpectSameRotation(child.GetRotation(), rotations[i], "rotation");
        // Each child had local scale 1 under a root of scale 2. With no parent left, its own scale
        // has to become 1 * 2 = 2 to keep its size in the world.
        ExpectNear(child.GetLocalScale(), Vector3f(2.0f, 2.0f, 2.0f), "scale");
    }
    // Detaching the children of a transform without any does nothing.
    TransformCall("DetachChildren", Of(rootEntity));
    EXPECT_EQ(Raised(), "");
}

TEST_F(TransformBindingsTest, LookAtTurnsTowardsTheTargetUnlessItIsTheOwnPosition)
{
    ScriptObjectPtr self = Of(children[1]);
    Transform& child = *children[1]->GetTransform();
    const Quaternionf before = child.GetRotation();
    const Vector3f here = child.GetPosition();
    const Vector3f up(0.0f, 1.0f, 0.0f);
    TransformCall("LookAt", self, &here, &up);
    const Quaternionf after = child.GetRotation();
    // A target at the own position gives no direction to turn to, so the rotation must stay
    // untouched to the last bit, not merely close.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);

    struct Case {
        Vector3f offset;
        const char* what;
    };
    // The last two offsets are parallel to the up vector, where up cannot settle the roll about
    // the view direction. The test therefore compares only the forward axis; for the first offset,
    // of length 5, that is (0.6, 0, 0.8).
    for (const Case& c : {Case{{3.0f, 0.0f, 4.0f}, "sideways"}, Case{{0.0f, 2.0f, 0.0f}, "along up"},
                          Case{{0.0f, -2.0f, 0.0f}, "against up"}}) {
        const Vector3f target = child.GetPosition() + c.offset;
        TransformCall("LookAt", self, &target, &up);
        const Vector3f forward = Quaternionf::RotateVector(child.GetRotation(), Vector3f(0.0f, 0.0f, 1.0f));
        ExpectNear(forward, Normalize(c.offset), c.what);
    }
}

TEST_F(TransformBindingsTest, ACapacityBelowTheCountWarnsAndStoresTheCount)
{
    // The count covers the whole hierarchy, the root included: 1 + 3 = 4.
    const int32_t count = TransformCall<int32_t>("GetHierarchyCount", Of(rootEntity));
    ASSERT_EQ(count, 4);
    TransformCall("SetHierarchyCapacity", Of(rootEntity), int32_t(2));
    // An ASSERT, because the checks below read the first report.
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
    EXPECT_NE(reports.Reports()[0].text.find("capacity of 2 is below its 4 transforms"), std::string::npos)
        << reports.Reports()[0].text;
    EXPECT_EQ(TransformCall<int32_t>("GetHierarchyCapacity", Of(rootEntity)), count);
    TransformCall("SetHierarchyCapacity", Of(rootEntity), int32_t(16));
    EXPECT_EQ(TransformCall<int32_t>("GetHierarchyCapacity", Of(rootEntity)), 16);
    // Still the one warning from before: a capacity above the count is stored without a report.
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(TransformBindingsTest, EulerAnglesAreDegreesInTheGivenOrderAndNanRotationsBecomeTheIdentity)
{
    ScriptObjectPtr self = Of(children[2]);
    const Vector3f degrees(0.0f, 90.0f, 0.0f);
    // The same order number is used for writing and reading back. With only the y angle set the
    // order does not affect the rotation, so the expected quaternion is a plain quarter turn.
    TransformCall("SetLocalEulerAngles", self, &degrees, int32_t(4));
    Quaternionf local;
    TransformCall("GetLocalRotation", self, &local);
    ExpectSameRotation(local, Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)), "a quarter about y");
    Vector3f back;
    TransformCall("GetLocalEulerAngles", self, int32_t(4), &back);
    ExpectNear(back, degrees, "read back");

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One NaN component is enough to spoil every pose calculated from the rotation, those of child
    // transforms included.
    const Quaternionf broken(nan, 0.0f, 0.0f, 1.0f);
    TransformCall("SetLocalRotation", self, &broken);
    TransformCall("GetLocalRotation", self, &local);
    ExpectSameRotation(local, Quaternionf::Identity(), "local");
    TransformCall("SetRotation", self, &broken);
    TransformCall("GetLocalRotation", self, &local);
    // The child hangs under a turned root, so an identity in world space is not an identity in
    // local space. Hence the check here is only that no NaN got through.
    EXPECT_FALSE(std::isnan(local.x) || std::isnan(local.w));
}

TEST_F(TransformBindingsTest, NullReceiversAndNullAncestorsRaiseBeforeAnythingChanges)
{
    // The sevens are a marker: finding 7 afterwards shows that the call raised before writing its
    // result.
    Vector3f out(7.0f, 7.0f, 7.0f);
    TransformCall("GetPosition", ScriptObjectPtr(nullptr), &out);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    EXPECT_EQ(out.x, 7.0f);
    TransformCall("GetChild", DeadWrapper(transformClass), int32_t(0));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    // The receiver is valid and the argument is null, which raises just as a null receiver does
    // and answers 0.
    EXPECT_EQ(TransformCall<int32_t>("IsChildOf", Of(children[0]), ScriptObjectPtr(nullptr)), 0);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    EXPECT_EQ(TransformCall<int32_t>("IsChildOf", Of(children[0]), Of(rootEntity)), 1);
    // Compares wrapper pointers, so the call has to return the same script object that the fixture
    // gets for that transform, not a second wrapper.
    EXPECT_EQ(TransformCall<ScriptObjectPtr>("GetRoot", Of(children[0])), Of(rootEntity));
    // Having no parent is an ordinary answer: null, without an exception.
    EXPECT_EQ(TransformCall<ScriptObjectPtr>("GetParent", Of(rootEntity)), nullptr);
    EXPECT_EQ(TransformCall<ScriptObjectPtr>("Find", Of(rootEntity), Text("Child1")), Of(children[1]));
    EXPECT_EQ(Raised(), "");
}
