/*
 * Builds animation clips by hand, merges them into clip sets and checks how a set orders its
 * bindings, stores shared constants and maps each clip's curves to the common slots. MakeClip
 * fills a clip's binding list and its data in the same order, varying curves ahead of constant
 * ones. A curve index counts float values, not bindings, so it is the sum of the value counts
 * before it in the clip. An index of -1 means that the clip has no curve for the slot.
 */
#include "modules/animation/binding/clip_set.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>
#include <vector>

#include "core/hash/crc32.h"
#include "modules/animation/binding/animation_asset.h"
#include "modules/animation/binding/binding_cache.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/clips/animation_messages.h"
#include "modules/animation/runtime/controller_definition.h"
#include "modules/animation/runtime/value_set_ops.h"
#include "objects/object_system.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

namespace {

using namespace TransformAttribute;

constexpr uint16_t TransformClass = 4;
constexpr uint16_t ControllerClass = 95;
// A controller float of this kind takes up a value in its clip but gets no slot in the set.
constexpr uint8_t HumanoidDofKind = 8;

// Transform attributes are stored as plain numbers, whereas the attribute of a float binding below
// is the hash of its name.
CurveBindingRecord Transform(const char* path, uint32_t attribute, uint8_t kind = 0)
{
    CurveBindingRecord binding;
    binding.pathHash = Crc32OfCString(path);
    binding.attributeHash = attribute;
    binding.classId = TransformClass;
    binding.bindingKind = kind;
    return binding;
}

// The path is the same for all floats, so they differ by class, attribute and kind alone.
CurveBindingRecord Float(uint16_t classId, const char* attribute, uint8_t kind = 0)
{
    CurveBindingRecord binding;
    binding.pathHash = Crc32OfCString("Body");
    binding.attributeHash = Crc32OfCString(attribute);
    binding.classId = classId;
    binding.bindingKind = kind;
    return binding;
}

// One binding of a clip, its values varying (sampled) or constant with the given floats.
struct Curve {
    // The number of constants must match the value count of the binding, such as three for a
    // position: the clip data is one flat run of floats without separators, and a wrong count
    // would shift the curves behind it.
    CurveBindingRecord binding;
    std::vector<float> constants;  // empty: varying
};

class ClipSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary()};
        options.registerClasses = [] {
            AnimationAsset::RegisterClass();
            AnimationClip::RegisterClass();
        };
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
    }
    void TearDown() override
    {
        // The clips are destroyed while the engine still runs.
        for (AnimationClip* clip : clips)
            NativeObject::Destroy(clip);
        startup.Stop();
    }

    // A clip whose prepared data lists the varying curves first (streamed), then the
    // constants, as the clip's preparation orders them.
    AnimationClip* MakeClip(const char* name, std::initializer_list<Curve> curves)
    {
        auto* clip = static_cast<AnimationClip*>(
            ProduceObject(&AnimationClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        clips.push_back(clip);
        clip->SetName(name);
        // The definition and its data come from the clip's own arena, so they belong to the clip
        // and not to the test's allocator.
        BlobArena& arena = clip->blobAllocator;
        auto* runtime = new (arena.Allocate(sizeof(ClipRuntimeDefinition), 16)) ClipRuntimeDefinition();
        auto* data = new (arena.Allocate(sizeof(ClipData), 16)) ClipData();
        runtime->clipData.Set(data);
        std::vector<float> constants;
        // Two passes put the varying curves first whatever order the caller gives, and keep the
        // caller's order within each group.
        for (const Curve& curve : curves) {
            if (curve.constants.empty()) {
                clip->bindings.curveBindings.PushBack(curve.binding);
                // The count is in values: a position adds 3, a plain float 1.
                data->streamed.curveCount += ClipSets::ValueCount(curve.binding);
            }
        }
        for (const Curve& curve : curves) {
            if (!curve.constants.empty()) {
                clip->bindings.curveBindings.PushBack(curve.binding);
                constants.insert(constants.end(), curve.constants.begin(), curve.constants.end());
            }
        }
        auto* words = static_cast<float*>(
            OffsetPtrArray::AllocateFloats(RefOf(data->constant.data, &arena), uint32_t(constants.size())));
        for (size_t index = 0; index < constants.size(); ++index)
            words[index] = constants[index];
        clip->runtime = runtime;
        clip->runtimeSize = 1;
        return clip;
    }

    EngineTestStartup startup;
    std::vector<AnimationClip*> clips;
    BlobTest::BumpAllocator allocator{256 * 1024};
};

TEST_F(ClipSetTest, ConstantTransformsAreStoredOnceAndVaryingOnesComeFirst)
{
    AnimationClip* a = MakeClip("a", {{Transform("Hips", Position), {1, 2, 3}}, {Transform("Arm", Scale), {1, 1, 1}}});
    AnimationClip* b = MakeClip("b", {{Transform("Hips", Position), {1, 2, 3}}, {Transform("Arm", Scale), {1, 1, 1}}});
    AnimationClip* pair[] = {a, b};
    ClipSet* same = ClipSets::CreateClipSetForClips(pair, 2, allocator);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->transformCount, 2u);
    EXPECT_EQ(same->varyingTransformCount, 0u);
    ASSERT_EQ(same->constantValueCount, 6u) << "each value once";
    EXPECT_EQ(same->transformBindings[0].attribute, Position) << "positions before scales";
    EXPECT_EQ(same->constantValues[2], 3.0f);
    // In both clips the position covers the values 0 to 2 and the scale 3 to 5, so their curves
    // start at 0 and 3.
    EXPECT_EQ(same->runtime->clips[0].positionCurve[0], 0);
    EXPECT_EQ(same->runtime->clips[1].scaleCurve[0], 3);

    // One bit of difference makes the scale varying: it moves before the constant position.
    const float nudged = std::bit_cast<float>(std::bit_cast<uint32_t>(1.0f) + 1);
    AnimationClip* c = MakeClip("c", {{Transform("Hips", Position), {1, 2, 3}}, {Transform("Arm", Scale), {1, nudged, 1}}});
    AnimationClip* differing[] = {a, c};
    ClipSet* set = ClipSets::CreateClipSetForClips(differing, 2, allocator);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->varyingTransformCount, 1u);
    EXPECT_EQ(set->transformBindings[0].attribute, Scale);
    // Only the position is still shared. The scale is constant within each clip, but the set has
    // no single value to store for it.
    EXPECT_EQ(set->constantValueCount, 3u);
    // The limit is one past the last value that must be sampled: the scale ends at 5, which gives
    // 6. The position needs no sampling, as it comes from the set's constants.
    EXPECT_EQ(set->runtime->clips[0].curveLimit, 6u) << "the scale is the last varying value";
    ClipSets::DestroyClipSet(set, allocator);
}

TEST_F(ClipSetTest, RotationsShareASlotAndControllerCurvesFindTheirParameters)
{
    AnimationClip* quaternion = MakeClip("q", {{Transform("Hips", Rotation), {}}, {Float(ControllerClass, "Speed"), {}}});
    // The kind carries the rotation order as its distance from the base, and the 3 comes back as
    // rotationOrder below.
    constexpr uint8_t EulerYzx = EulerKindBase + 3;
    AnimationClip* euler = MakeClip("e", {{Float(ControllerClass, "Dof", HumanoidDofKind), {}},
                                          {Transform("Hips", EulerRotation, EulerYzx), {}},
                                          {Float(23, "_Cutoff"), {}}});
    // The null entry keeps its place, so the Euler clip is number 2 in the runtime, not 1.
    AnimationClip* list[] = {quaternion, nullptr, euler};

    // The controller's parameters: Speed is its second.
    auto* layout = ValueSetLayouts::CreateSequential(allocator, ValueType::Float, 2);
    layout->descriptors[0].id = Crc32OfCString("Other");
    layout->descriptors[1].id = Crc32OfCString("Speed");
    ClipSet* set = ClipSets::CreateClipSet(list, 3, 1, layout, allocator);
    ASSERT_NE(set, nullptr);
    // Both curves drive the rotation of the same path, one as a quaternion and one as Euler
    // angles, so they share a slot. Each clip fills one of the two index tables and has -1 in the
    // other.
    EXPECT_EQ(set->transformCount, 1u) << "one rotation value";
    ASSERT_EQ(set->floatCount, 2u) << "the humanoid DoF has no slot";
    const ClipSetRuntime& runtime = *set->runtime;
    EXPECT_EQ(runtime.clips[0].rotationCurve[0], 0);
    EXPECT_EQ(runtime.clips[0].eulerCurve[0], -1);
    // The DoF has no slot, but its value still takes index 0 in the clip's data, so the Euler
    // curve starts at 1.
    EXPECT_EQ(runtime.clips[2].eulerCurve[0], 1);
    EXPECT_EQ(runtime.clips[2].rotationOrder[0], 3);
    EXPECT_EQ(runtime.clips[2].rotationCurve[0], -1);
    EXPECT_EQ(runtime.clips[1].clip, nullptr);
    EXPECT_EQ(runtime.clips[1].curveLimit, 0u);
    // Floats by class: 23 before 95.
    EXPECT_EQ(set->floatBindings[0].classId, 23);
    // Slot 0 is the class 23 float, which is no controller parameter. Slot 1 is Speed, found by
    // its id at place 1 of the parameter layout.
    EXPECT_EQ(runtime.parameterMap[0], -1);
    EXPECT_EQ(runtime.parameterMap[1], 1);
    // Two floats and one rotation.
    EXPECT_EQ(runtime.layout->descriptors.Size(), 3u);
}

TEST_F(ClipSetTest, LayerMasksEnableWhatTheBodyMaskListsAndEveryFloat)
{
    AnimationClip* clip = MakeClip("m", {{Transform("Hips", Position), {}},
                                         {Transform("Arm", Position), {}},
                                         {Transform("", Scale), {}},
                                         {Float(23, "_Cutoff"), {}}});
    // Layer 0 without a mask; layer 1 lists the arm with weight 0 and the hips with 1.
    auto* definition = new (allocator.Allocate(sizeof(ControllerDefinition), 4)) ControllerDefinition();
    auto* layers = static_cast<OffsetPtr<LayerDefinition>*>(
        OffsetPtrArray::AllocateIndices(RefOf(definition->layers, &allocator), 2));
    layers[0].Set(LayerDefinition::New(allocator));
    LayerDefinition* masked = LayerDefinition::New(allocator);
    auto* mask = new (allocator.Allocate(sizeof(MaskList), 4)) MaskList();
    auto* entries = static_cast<MaskEntry*>(OffsetPtrArray::AllocatePairs(RefOf(mask->entries, &allocator), 2));
    // Being listed is not enough: a weight of 0 switches the arm off in this layer.
    entries[0] = MaskEntry{Crc32OfCString("Arm"), 0.0f};
    entries[1] = MaskEntry{Crc32OfCString("Hips"), 1.0f};
    masked->mask.Set(mask);
    layers[1].Set(masked);
    ClipSet* set = ClipSets::CreateClipSetForController(definition, &clip, 1, allocator);
    ASSERT_NE(set, nullptr);
    const ValueSetMask& all = *set->runtime->layerMasks[0];
    const ValueSetMask& some = *set->runtime->layerMasks[1];
    ASSERT_EQ(all.positions.Size(), 2u);
    // The order of the two positions follows from their hashes, so the loop looks up which slot is
    // the arm's before it expects a 0.
    for (uint32_t index = 0; index < 2; ++index) {
        EXPECT_EQ(all.positions[index], 1);
        // Positions by path hash.
        const bool arm = set->transformBindings[index].pathHash == Crc32OfCString("Arm");
        EXPECT_EQ(some.positions[index], arm ? 0 : 1);
    }
    // The mask does not list the empty path, yet the root's scale stays enabled.
    EXPECT_EQ(some.scales[0], 1) << "the root path";
    EXPECT_EQ(some.floats[0], 1) << "floats are never masked";
    // Without a controller definition there are no layers to build masks for, and the call gives
    // no set.
    EXPECT_EQ(ClipSets::CreateClipSetForController(nullptr, &clip, 1, allocator), nullptr);
}

TEST_F(ClipSetTest, CurveIndicesPastTheMapsRefuseTheSet)
{
    // 10924 positions of 3 values: the last starts at 32769.
    AnimationClip* big = MakeClip("big", {});
    // The bindings are added directly and the value count is set afterwards, so MakeClip's own
    // counting plays no part.
    big->runtime->clipData->streamed.curveCount = 0;
    for (uint32_t index = 0; index < 10924; ++index) {
        CurveBindingRecord binding = Transform("p", Position);
        // A different hash for each binding keeps them from merging into one slot.
        binding.pathHash = index + 1;
        big->bindings.curveBindings.PushBack(binding);
    }
    // The last position starts at 10923 * 3 = 32769, above 32767, the largest signed 16-bit
    // number. With one binding less it would start at 32766 and stay below.
    big->runtime->clipData->streamed.curveCount = 10924 * 3;
    ReportCapture capture;
    EXPECT_EQ(ClipSets::CreateClipSetForClips(&big, 1, allocator), nullptr);
    // The refusal is reported once and names the clip, so the asset at fault can be found.
    EXPECT_EQ(capture.CountContaining({"'big'", "curve values"}), 1u);
}

}  // namespace
