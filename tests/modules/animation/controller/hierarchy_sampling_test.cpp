// One clip sampled onto a hierarchy: the generic sampler's transforms and float properties (a
// curve without keys leaves its property), the controller that declines a legacy clip and
// makes its sampling set afresh each time, the humanoid that takes its default pose for a clip
// without humanoid curves and samples a clip with them through its own records, the generic
// controller that writes only a humanoid clip's generic curves, and the mapping of skeleton
// node ids onto the controller's rig.

#include "modules/animation/controller/hierarchy_sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "math/curves/keyframe.h"
#include "modules/animation/binding/binding_cache.h"
#include "modules/animation/runtime/human_curve_names.h"
#include "modules/animation/runtime/human_tables.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "tests/modules/animation/controller/humanoid_controller_fixture.h"
#include "tests/support/report_capture.h"

namespace {

using namespace HumanoidControllerTest;

// A component of two animatable floats, of a free class id inside the native property tables.
class SampledFields final : public Component {
public:
    static constexpr int32_t PersistentId = 362;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<SampledFields, Component>("SampledFields"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    SampledFields(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
    // The names given to the visitor are the ones the test clips use as curve attributes, so the
    // two must be changed together.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Component::Fields(visitor);
        visitor.Float("keyed", keyed);
        visitor.Float("keyless", keyless);
    }
    // -1 lies outside the keyed curve's range of 0 to 10, so a property that was not written
    // cannot be mistaken for one sampled at 0.
    float keyed = -1.0f;
    float keyless = -1.0f;
};

class HierarchySamplingTest : public Fixture {
protected:
    // The class must be registered before a test runs, because AddFields asks for the component by
    // its registered name.
    void RegisterTestClasses() override
    {
        SampledFields::RegisterClass();
        ClassTransferTable::Register(SampledFields::typeRecord, ClassTransferRoutines<SampledFields>::routines);
    }

    // prop moves from (0, 0, 0) to (2, 0, 0) over a second; its fields' curves: keyed from 0
    // to 10, keyless without keys.
    AnimationClip* MakeGenericClip()
    {
        AnimationClip* clip = made.Make<AnimationClip>("Slide");
        Vector3CurveRecord position;
        position.path = NodePaths[Prop];
        const KeyframeVector3 keys[2] = {{0.0f, Vector3f(0, 0, 0), Vector3f(), Vector3f()},
                                         {1.0f, Vector3f(2, 0, 0), Vector3f(), Vector3f()}};
        position.curve.Assign(keys, keys + 2);
        clip->positionCurves.push_back(position);
        // Both curves are added to the clip, but only the first gets keys. The clip thus really
        // has a curve for keyless, just an empty one.
        for (const char* attribute : {"keyed", "keyless"}) {
            FloatCurveRecord record;
            record.path = NodePaths[Prop];
            record.classId = SampledFields::PersistentId;
            record.attribute = attribute;
            if (attribute == std::string("keyed")) {
                // The slopes are zero at both keys, so the curve eases in and out and is not a
                // straight line. By symmetry it is still halfway at half a second: 5.
                record.curve.AddKey(Keyframe(0.0f, 0.0f, 0.0f, 0.0f));
                record.curve.AddKey(Keyframe(1.0f, 10.0f, 0.0f, 0.0f));
            }
            clip->floatCurves.push_back(record);
        }
        return clip;
    }
    // HumanoidClipFixture's clip with its curves bound as a stored clip binds them: each one a
    // humanoid curve of the controller's class.
    AnimationClip* MakeHumanoidClip()
    {
        AnimationClip* clip = made.Make<AnimationClip>("Walk");
        // The runtime data is built from the clip's own allocator, so it belongs to the clip. The
        // 65536 bytes are reserved before Build, which draws on them.
        clip->blobAllocator.Reserve(1 << 16);
        clip->runtime = HumanoidClipFixture::Build(clip->blobAllocator);
        clip->runtimeSize = 1 << 16;
        // One binding is added for each curve in the order of HumanOf, so binding i describes
        // curve i. A test below relies on this when it replaces the last binding by index.
        for (const int32_t human : HumanoidClipFixture::HumanOf) {
            CurveBindingRecord binding;
            // For a humanoid curve this field carries the human index itself, not a hash of a
            // name.
            binding.attributeHash = uint32_t(human);
            binding.classId = BindingCache::ControllerClassId;
            binding.bindingKind = BindingCache::HumanoidDofKind;
            clip->bindings.curveBindings.PushBack(binding);
        }
        return clip;
    }
    // The query answers with a pointer that callers check, so a failed registration or add shows
    // as a failed assertion in the test.
    SampledFields* AddFields(Transform& transform)
    {
        Entity::AddComponentsByName(transform.GetEntity(), {"SampledFields"});
        return static_cast<SampledFields*>(transform.GetEntity()->QueryComponentByTypeRange(SampledFields::typeRecord));
    }
};

TEST_F(HierarchySamplingTest, TheGenericSamplerSetsTransformsAndKeyedPropertiesOnly)
{
    MakeWholeHierarchy();
    SampledFields* fields = AddFields(*nodes[Prop]);
    ASSERT_NE(fields, nullptr);
    // No controller is bound here, so the generic sampler does all the work. Half of the
    // one-second clip takes the prop to x = 1 and the keyed field to 5.
    HierarchySampling::SampleClipOnHierarchy(*character, *MakeGenericClip(), 0.5f, 0);
    const Vector3f prop = nodes[Prop]->GetLocalPosition();
    EXPECT_FLOAT_EQ(prop.x, 1.0f);
    EXPECT_FLOAT_EQ(prop.y, 0.0f);
    EXPECT_FLOAT_EQ(fields->keyed, 5.0f);
    EXPECT_EQ(fields->keyless, -1.0f) << "a curve without keys leaves its property";
}

TEST_F(HierarchySamplingTest, AControllerDeclinesALegacyClipAndMakesItsSamplingSetAfreshEachTime)
{
    MakeWholeHierarchy();
    Bind(true);
    AnimationClip* clip = MakeGenericClip();
    clip->SetLegacy(true);
    // The clip goes through the whole entry point here: the controller turns it down and the
    // generic sampler takes over, so the prop still moves.
    HierarchySampling::SampleClipOnHierarchy(*character, *clip, 0.5f, 0);
    EXPECT_FALSE(controller->GetSamplingSet().IsInitialised()) << "declined before any record";
    EXPECT_FLOAT_EQ(nodes[Prop]->GetLocalPosition().x, 1.0f) << "the generic sampler ran";

    clip->SetLegacy(false);
    // An answer of 0 leaves the clip's curves to the generic sampler, while 1 means that the
    // controller has written them. The sampling set is made even when the answer is 0.
    EXPECT_EQ(controller->SampleClip(*clip, 0.0f), 0);
    ASSERT_TRUE(controller->GetSamplingSet().IsInitialised());
    // Clip and time stay the same and only the scene changes. A set kept from the first call would
    // still hold the old root, so the 4 shows that the second call read the scene again.
    character->GetTransform()->SetLocalPosition(Vector3f(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(controller->SampleClip(*clip, 0.0f), 0);
    EXPECT_EQ(controller->GetSamplingSet().rigInput->transforms[0].position.x, 4.0f)
        << "the second sampling made its set from the scene again";
}

TEST_F(HierarchySamplingTest, AHumanoidTakesTheDefaultHumanPoseForAClipWithoutHumanoidCurves)
{
    MakeWholeHierarchy();
    Bind(true);
    // The humanoid clip is played first to turn the spine away from rest. Otherwise the check for
    // a rotation of 0 and 1 would pass without any default pose being written.
    for (int32_t frame = 0; frame < 3; ++frame)
        RunFrame();
    ASSERT_GT(std::fabs(nodes[Spine]->GetLocalRotation().x), 1e-3f) << "the clip turned the spine";
    // The generic clip has no curve for the spine, so its return to the identity rotation comes
    // from the default pose, not from the clip. Calling SampleClip directly leaves out the generic
    // sampler, which would normally follow.
    EXPECT_EQ(controller->SampleClip(*MakeGenericClip(), 0.5f), 0) << "the generic sampler writes the curves";
    const Quaternionf spine = nodes[Spine]->GetLocalRotation();
    EXPECT_NEAR(spine.x, 0.0f, 1e-6f);
    EXPECT_NEAR(spine.w, 1.0f, 1e-6f);
}

TEST_F(HierarchySamplingTest, AHumanoidClipIsSampledThroughTheControllerIntoItsMuscleValuesAndSkeleton)
{
    MakeWholeHierarchy();
    Bind(true);
    AnimationClip* clip = MakeHumanoidClip();
    ASSERT_TRUE(clip->HasHumanoidCurves());
    // Dense frame 15 and between streamed keys: the body values 0.1, -0.05, about 0 and 0.05.
    constexpr float Time = 0.5f;
    EXPECT_EQ(controller->SampleClip(*clip, Time), 1) << "the controller wrote the pose";

    // The expected curve values are worked out from the clip's data at the same time, without
    // going through the controller.
    float values[HumanoidClipFixture::CurveCount];
    HumanoidClipFixture::ReferenceValues(*clip->runtime->clipData, Time, values);
    const ControllerEvaluationSet& sampling = controller->GetSamplingSet();
    ASSERT_TRUE(sampling.IsBound());
    const HumanoidPose& pose = *sampling.rigScratch->sourcePose;
    for (uint32_t curve = 0; curve < HumanoidClipFixture::CurveCount; ++curve) {
        // HumanOf gives a curve's human index, and taking off the first body index turns it into
        // an index of bodyValues. A curve that drives something else falls below 0 or past the
        // count and is skipped, which also keeps the array access in range.
        const int32_t dof = HumanoidClipFixture::HumanOf[curve] - HumanCurveNames::FirstBodyDofIndex;
        if (dof >= 0 && dof < HumanTables::BodyDofCount) {
            EXPECT_NEAR(pose.bodyValues[dof], values[curve], 1e-5f) << "body value " << dof;
        }
    }
    // The body values alone do not show that the pose reached the scene, so the local rotations of
    // two nodes are compared with a pose worked out separately.
    const ExpectedRigPose expected(Definition(), *clip->runtime, Time, false);
    for (const uint32_t node : {Spine, Head}) {
        const Quaternionf written = nodes[node]->GetLocalRotation();
        EXPECT_NEAR(written.x, expected[node].rotation.x, 1e-5f) << NodeNames[node];
        EXPECT_NEAR(written.w, expected[node].rotation.w, 1e-5f) << NodeNames[node];
    }
    // Rules out a match in which both the expected and the written rotation are simply the rest
    // pose.
    ASSERT_GT(std::fabs(nodes[Spine]->GetLocalRotation().x), 1e-3f) << "the clip turned the spine";
    // Sampling binds the clip in a set of its own. If it used the main set, the controller's
    // normal evaluation would go on with the sampled clip's bindings.
    EXPECT_EQ(controller->GetMainSet().bindingSet, asset->GetClipSet())
        << "the main set keeps its own bindings";

    // This replaces the sampling set's contents, so pose, which refers to the first sampling's
    // records, must not be read after this call. A clip without humanoid curves leaves the new set
    // unbound.
    EXPECT_EQ(controller->SampleClip(*MakeGenericClip(), Time), 0) << "sampled again: a set of its own";
    EXPECT_FALSE(controller->GetSamplingSet().IsBound()) << "the first sampling's bindings went with it";
}

TEST_F(HierarchySamplingTest, AGenericControllerWritesTheGenericCurvesOfAHumanoidClipAndAnswersOne)
{
    MakeWholeHierarchy();
    SampledFields* fields = AddFields(*nodes[Prop]);
    ASSERT_NE(fields, nullptr);
    // The controller is added by hand instead of through Bind(true), which would give it a
    // humanoid rig; this test needs the generic path.
    Entity::AddComponentsByName(character, {"AnimationController"});
    controller =
        static_cast<AnimationController*>(character->QueryComponentByTypeRange(AnimationController::typeRecord));
    ASSERT_NE(controller, nullptr);
    controller->SetTransformHierarchyMode(true);
    controller->SetController(asset);
    ASSERT_TRUE(controller->EnsureBound());
    ASSERT_EQ(controller->AsHumanoid(), nullptr) << "no humanoid rig";

    // The last curve, a constant, drives the prop's field; the others stay humanoid curves.
    AnimationClip* clip = MakeHumanoidClip();
    // Overwriting the last binding redirects that curve from a human index to the keyed field. The
    // others are left as they were, so the clip still counts as humanoid.
    const uint32_t last = HumanoidClipFixture::CurveCount - 1;
    BindingCache::Get()->MakeBinding(NodePaths[Prop], SampledFields::PersistentId, 0, "keyed", false,
                                     clip->bindings.curveBindings[last]);
    ASSERT_TRUE(clip->HasHumanoidCurves());

    EXPECT_EQ(controller->SampleClip(*clip, 0.5f), 1) << "the controller wrote the clip: no generic sampling";
    // The redirected curve is a constant, the one at index 1 of the clip's constants, so the
    // sample time has no effect on the expected value.
    EXPECT_FLOAT_EQ(fields->keyed, HumanoidClipFixture::Constants()[1]);
    EXPECT_FALSE(controller->GetSamplingSet().IsHumanoid());
    // The clip turns the spine when a humanoid samples it, so the identity rotations show that the
    // generic controller ignored those curves and did not write them somewhere wrong.
    for (const uint32_t node : {Hips, Spine, Head}) {
        const Quaternionf rotation = nodes[node]->GetLocalRotation();
        EXPECT_EQ(rotation.x, 0.0f) << NodeNames[node] << ": the humanoid curves reach no bone";
        EXPECT_EQ(rotation.w, 1.0f) << NodeNames[node];
    }
}

TEST_F(HierarchySamplingTest, SkeletonNodeIdsMapOntoTheRigsNodesOrFailNamingTheRig)
{
    MakeWholeHierarchy();
    Bind(true);
    // A skeleton node id is the CRC-32 of the node's path in the hierarchy. Spine is listed before
    // Hips to show that the answers follow the order of the ids, not that of the rig.
    const uint32_t ids[2] = {Crc32OfCString(NodePaths[Spine]), Crc32OfCString(NodePaths[Hips])};
    // Filled with 99 so that the indices checked below can only have been written by the call.
    uint16_t indices[2] = {99, 99};
    EXPECT_FALSE(HierarchySampling::ResolveSkeletonNodeIds(*controller, ids, 2, indices))
        << "the skeleton's transforms exist: their meshes skin from their own bones";
    // Only with the transform hierarchy off are the ids mapped onto the rig's nodes; the same call
    // with the same ids then succeeds.
    controller->SetTransformHierarchyMode(false);
    ASSERT_TRUE(HierarchySampling::ResolveSkeletonNodeIds(*controller, ids, 2, indices));
    EXPECT_EQ(indices[0], Spine);
    EXPECT_EQ(indices[1], Hips);
    // An empty list succeeds: there is no id that could fail.
    EXPECT_TRUE(HierarchySampling::ResolveSkeletonNodeIds(*controller, ids, 0, indices));

    ReportCapture reports;
    // The first id is known and the second is on no node. One missing id fails the whole call and
    // gives a single report, whose context is the rig, so the message can be traced to the asset.
    // The indices are not read after a failure.
    const uint32_t missing[2] = {ids[0], Crc32OfCString("hips/tail")};
    EXPECT_FALSE(HierarchySampling::ResolveSkeletonNodeIds(*controller, missing, 2, indices));
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].context, rig->GetInstanceId());
    EXPECT_NE(reports.Reports()[0].text.find("Rig"), std::string::npos);
}

}  // namespace
