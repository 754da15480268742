#pragma once
// Test support of the animation nodes: a fixture that runs the engine start-up (for clip
// objects) and owns the playback system, an evaluation context of two float values, generic
// clips of two float curves and a root position curve, and a node that writes fixed values.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/memory/labelled_new.h"
#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/anim_graph_node.h"
#include "modules/animation/playback/playback_labels.h"
#include "modules/animation/playback/playback_system.h"
#include "modules/animation/runtime/value_set_ops.h"
#include "tests/modules/animation/clips/clip_test_support.h"
#include "tests/modules/animation/runtime/clip_data_fixture.h"

namespace AnimNodeTest {

inline constexpr uint32_t FloatCount = 2;
inline constexpr float DefaultA = 10.0f;
inline constexpr float DefaultB = 20.0f;

// Linear curves per clip: value = slope t + offset over one looping second.
struct GenericClipShape {
    float slopeA, offsetA;
    float slopeB, offsetB;
    float rootSpeed;  // the motion's x per second
};

// The evaluation constant of two floats with defaults (10, 20), and every clip's binding
// table entry (float i driven by curve i).
struct Context {
    BlobArena arena{64 * 1024};
    ValueSetLayout* layout = ValueSetLayouts::CreateSequential(arena, ValueType::Float, FloatCount);
    ValueSet* defaults = ValueSets::Create(*layout, arena);
    int16_t floatCurves[FloatCount] = {0, 1};
    std::vector<ClipBindingTableEntry> entries;
    EvaluationConstant constant;
    EvaluationFrameState frame;

    Context()
    {
        defaults->floats[0] = DefaultA;
        defaults->floats[1] = DefaultB;
        constant.valueLayout = layout;
        constant.defaultValues = defaults;
        entries.reserve(16);
    }
    void Bind(const AnimationClip* clip)
    {
        ClipBindingTableEntry entry;
        entry.clip = clip;
        entry.valueCount = 3;
        entry.binding.floatCurve = floatCurves;
        entries.push_back(entry);
        constant.clipBindings = entries.data();
        constant.clipBindingCount = uint32_t(entries.size());
    }
    EvaluationInput Input() const
    {
        EvaluationInput input;
        input.frame = &frame;
        return input;
    }
};

// A looping one-second clip: streamed curves 0 and 1 the floats, 2 the motion's x.
inline ClipRuntimeDefinition* BuildGenericClip(BlobAllocator& allocator, const GenericClipShape& shape,
                                               float length = 1.0f)
{
    using Key = ClipDataFixture::CubicKey;
    ClipDataFixture::StreamedCurves curves = {
        {Key{0.0f, 0.0f, 0.0f, shape.slopeA, shape.offsetA}},
        {Key{0.0f, 0.0f, 0.0f, shape.slopeB, shape.offsetB}},
        {Key{0.0f, 0.0f, 0.0f, shape.rootSpeed, 0.0f}},
    };
    auto* clip = new (allocator.Allocate(sizeof(ClipRuntimeDefinition), alignof(ClipRuntimeDefinition)))
        ClipRuntimeDefinition();
    ClipData* data = ClipDataFixture::NewClipData(allocator);
    ClipDataFixture::SetStreamed(*data, allocator, ClipDataFixture::StreamWords(curves), 3);
    clip->clipData.Set(data);
    clip->startTime = 0.0f;
    clip->stopTime = length;
    clip->humanoidCurveIndex.indices[0] = 2;
    auto* pairs = static_cast<ClipValuePair*>(OffsetPtrArray::AllocateVector2(RefOf(clip->valuePairs, &allocator), 3));
    pairs[0] = ClipValuePair{shape.offsetA, shape.offsetA + shape.slopeA * length};
    pairs[1] = ClipValuePair{shape.offsetB, shape.offsetB + shape.slopeB * length};
    pairs[2] = ClipValuePair{0.0f, shape.rootSpeed * length};
    for (uint8_t& flag : clip->runtimeFlags)
        flag = 0;
    clip->runtimeFlags[1] = 1;
    return clip;
}

// The engine start-up of the clip tests with the playback system on top.
class Fixture : public ClipTest {
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        PlaybackSystem::Create();
    }
    void TearDown() override
    {
        for (PlaybackNode* node : nodes)
            PlaybackSystem::Get()->RequestNodeDestroy(node);
        PlaybackSystem::Get()->RunStage(2);
        PlaybackSystem::DestroyInstance();
        // The clips' runtime data lives in the contexts' arenas.
        for (AnimationClip* clip : clips) {
            clip->runtime = nullptr;
            clip->runtimeSize = 0;
        }
        ClipTest::TearDown();
    }

    template <class T, class... Args>
    T* Node(Args&&... args)
    {
        T* node = NewLabelled<T>(PlaybackLabels::Records, std::forward<Args>(args)...);
        nodes.push_back(node);
        return node;
    }
    AnimationClip* ClipWith(ClipRuntimeDefinition* runtime, bool withEvent = true)
    {
        AnimationClip* clip = MakeClip();
        clip->runtime = runtime;
        clip->runtimeSize = sizeof(ClipRuntimeDefinition);
        if (withEvent) {
            AnimationEvent event;
            event.time = 0.5f;
            clip->events.push_back(event);
        }
        clips.push_back(clip);
        return clip;
    }

    std::vector<PlaybackNode*> nodes;
    std::vector<AnimationClip*> clips;
};

// A node that writes fixed floats (and, when given, motion and humanoid parts) and records
// the output it was handed.
struct WritingNode : AnimGraphNode {
    float values[FloatCount] = {0.0f, 0.0f};
    bool writes[FloatCount] = {true, true};
    float motionX = 0.0f;
    float firstHandDof = 0.0f;
    float secondHandDof = 0.0f;
    std::vector<const AnimOutput*> outputs;

    void Evaluate(const EvaluationConstant&, const EvaluationInput&, AnimEvaluationTarget& target) override
    {
        outputs.push_back(target.output);
        AnimOutput& output = *target.output;
        for (uint32_t index = 0; index < FloatCount; ++index) {
            output.values->floats[index] = values[index];
            output.mask->floats[index] = writes[index] ? 1 : 0;
        }
        if (output.motion != nullptr) {
            RootMotionRecord::Init(*output.motion);
            output.motion->linearVelocity.x = motionX;
            output.motion->transformB.position.x = motionX;
        }
        if (output.humanPose != nullptr) {
            HumanoidPose::Init(*output.humanPose);
            output.humanPose->hands[0].fingerValues[0] = firstHandDof;
            output.humanPose->hands[1].fingerValues[0] = secondHandDof;
        }
        target.flags |= 4;
    }
};

}  // namespace AnimNodeTest
