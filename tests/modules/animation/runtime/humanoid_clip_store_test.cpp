// A humanoid clip through the object store: a class-74 object file whose runtime blob holds
// the humanoid clip fixture is read by the store and played over two loops, 120 frames, and
// its poses and summed root motion are checked against a reference that evaluates every key
// by search and composes the transforms by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/runtime/clip_root_motion.h"
#include "modules/animation/runtime/clip_sampling.h"
#include "serialize/object_copy.h"
#include "tests/modules/animation/clips/clip_test_support.h"
#include "tests/modules/animation/runtime/humanoid_clip_fixture.h"
#include "tests/modules/animation/runtime/rotation_test_support.h"
#include "tests/serialize/object_store_test_support.h"
#include "tests/support/report_capture.h"

namespace {

using namespace RotationTest;

class HumanoidClipStoreTest : public ObjectStoreTest {
protected:
    EngineTestStartupOptions StartupOptions() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), AnimationTestLibrary()};
        return options;
    }
    EngineTestStage StartupStage() const override { return EngineTestStage::MessageMatrix; }

    // The clip file, written by the clip's own stored form.
    std::string WriteClipFile()
    {
        auto* clip = static_cast<AnimationClip*>(
            ProduceObject(&AnimationClip::typeRecord, 0, Label68, CreateMode::Normal));
        clip->SetName("walk cycle");
        clip->runtime = HumanoidClipFixture::Build(clip->blobAllocator);
        clip->runtimeSize = 4096;
        DynamicArray<uint8_t> buffer(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(buffer, *clip, 0));
        NativeObject::DestroyWithoutStore(clip);
        ObjectFileImage image(17, false);
        image.fieldTrees = false;
        image.types.clear();
        TypeSpec type;
        type.classId = AnimationClip::PersistentId;
        image.types.push_back(type);
        image.AddObject(1, 0, std::vector<uint8_t>(buffer.begin(), buffer.end()));
        return Write("walk.bin", image.Build());
    }
};

// The fixture's root from its values: it turns only about the vertical, so it is also the
// motion, and the root relative to the motion is the identity.
TrsTransform Root(const float* v)
{
    TrsTransform t;
    t.position = BlobFields::Float3Slot{v[0], v[5], v[1], 0.0f};
    t.rotation = Unit(0, v[2], 0, v[3]);
    return t;
}

TEST_F(HumanoidClipStoreTest, TwoLoopsOfPosesAndSummedRootMotionMatchTheReference)
{
    const std::string path = WriteClipFile();
    ReportCapture reports;
    auto* clip = static_cast<AnimationClip*>(store->LoadByInstanceId(store->InstanceIdOf(path, 1)));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(reports.Count(), 0u);
    const ClipRuntimeDefinition* definition = clip->GetRuntime();
    ASSERT_NE(definition, nullptr);
    ASSERT_FALSE(definition->clipData.IsNull());
    const ClipData& data = *definition->clipData;
    ASSERT_EQ(ClipData::CurveCount(*definition), HumanoidClipFixture::CurveCount);

    BlobArena arena;
    ClipSampleCache* cache = ClipSampleCache::Create(data, arena);
    ClipSampleBuffer* buffers[2] = {ClipSampleBuffer::CreateForClip(data, arena),
                                    ClipSampleBuffer::CreateForClip(data, arena)};
    float reference[HumanoidClipFixture::CurveCount];
    float start[HumanoidClipFixture::CurveCount];
    float stop[HumanoidClipFixture::CurveCount];
    HumanoidClipFixture::ReferenceValues(data, definition->startTime, start);
    HumanoidClipFixture::ReferenceValues(data, definition->stopTime, stop);
    const TrsTransform cycle = Compose(Root(stop), Inverse(Root(start)));

    ClipPlayback playback;
    const auto clipTime = [&](float a) {
        float fraction;
        int32_t loops;
        return ClipTime(a, definition->startTime, definition->stopTime, 0.0f, true, 1.0f, fraction, loops, false);
    };
    ClipData::Sample(data, clipTime(0.0f), *cache, *buffers[0]);
    TrsTransform summed;
    constexpr int Frames = 120;
    for (int frame = 1; frame <= Frames; ++frame) {
        playback.previousTime = float(frame - 1) / 60.0f;
        playback.currentTime = float(frame) / 60.0f;
        const float* previous = buffers[(frame - 1) % 2]->values;
        float* current = buffers[frame % 2]->values;
        ClipData::Sample(data, clipTime(playback.currentTime), *cache, *buffers[frame % 2]);
        RootMotionRecord record;
        ClipRootMotion::Compute(*definition, playback, previous, current, record, true);
        HumanoidPose pose;
        HumanoidPose::Init(pose);
        HumanoidPose::EvaluateClip(*definition, playback, current, record, pose);
        summed = Compose(summed, RootMotionRecord::DeltaFromVelocities(record));

        HumanoidClipFixture::ReferenceValues(data, clipTime(playback.currentTime), reference);
        SCOPED_TRACE(frame);
        for (int dof = 0; dof < 4; ++dof)
            EXPECT_NEAR(pose.bodyValues[dof], reference[6 + dof], 1e-4f);
        EXPECT_NEAR(pose.hands[0].fingerValues[0], reference[11], 1e-6f);
        EXPECT_NEAR(pose.boneOffsets[0].x, reference[12], 1e-6f);
        EXPECT_NEAR(pose.root.position.x, 0.0f, 1e-4f);
        EXPECT_NEAR(pose.root.rotation.w, 1.0f, 1e-4f);
        EXPECT_NEAR(pose.goals[0].target.position.y, reference[4], 1e-4f);
        EXPECT_NEAR(pose.goals[1].target.position.x, reference[10], 1e-4f);

        // The motion so far: whole cycles, then the motion within the current one, from the
        // first frame's motion.
        const int loops = frame / 60;
        TrsTransform expected = Inverse(Root(start));
        for (int loop = 0; loop < loops; ++loop)
            expected = Compose(expected, cycle);
        expected = Compose(expected, Root(reference));
        EXPECT_NEAR(summed.position.x, expected.position.x, 1e-4f);
        EXPECT_NEAR(summed.position.y, expected.position.y, 1e-4f);
        EXPECT_NEAR(summed.position.z, expected.position.z, 1e-4f);
        EXPECT_NEAR(summed.rotation.y, expected.rotation.y, 1e-4f);
        EXPECT_NEAR(summed.rotation.w, expected.rotation.w, 1e-4f);
    }
}

}  // namespace
