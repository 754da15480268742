// The job manager with its own thread, driven by pumping its main-thread step: what it posts
// and what it refuses, duplicate requests, a batch link and run through the generator library
// with uploads and the fence, cancelled and orphaned jobs, image inputs read on the main
// thread, animated materials and the singleton's slots.

#include "graphics/generated/material_job_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/memory/memory_manager.h"
#include "core/startup/global_run_flag.h"
#include "core/threads/sleep.h"
#include "core/threads/thread_identity.h"
#include "graphics/generated/batch_link.h"
#include "graphics/generated/generator_state.h"
#include "graphics/generated/image_request.h"
#include "graphics/image_buffer.h"
#include "runtime/runtime_service_slots.h"
#include "tests/graphics/generated/generated_test_files.h"
#include "tests/graphics/generated/material_job_test_support.h"
#include "tests/support/report_capture.h"

namespace {

using namespace MaterialJobTestSupport;



// Images of a run that come from elsewhere, as a cache load hands them in.
MaterialJobManager::ImageMap ImagesFor(std::initializer_list<uint32_t> textureIds, uint8_t fill)
{
    MaterialJobManager::ImageMap images;
    for (const uint32_t textureId : textureIds) {
        GeneratorImage image;
        image.pixels = MemAlloc(4 * 4 * 4, 16, Label77, 0);
        std::memset(image.pixels, fill, 4 * 4 * 4);
        image.width = 4;
        image.height = 4;
        images[textureId] = image;
    }
    return images;
}

// What the generation run does with a linked job, reduced to the library calls: the outputs go
// into the manager's table, are computed and come back through its output callback.
bool RunLinkedJob(GeneratorState& job, MaterialJobManager& manager)
{
    MaterialJobManager::OutputTable& table = manager.OutputDescriptors();
    table.clear();
    std::vector<uint32_t> ids;
    for (const OutputRecord& output : job.outputs) {
        table[output.RuntimeId()] = output;
        ids.push_back(output.RuntimeId());
    }
    GeneratorHandle instance = job.package->instance;
    if (GeneratorPackage::ComputeOutputs(instance, 2, ids.data(), int32_t(ids.size()), 0) != GeneratorOk)
        return false;
    const int32_t code = GeneratorContext::Run(instance, 0);
    GeneratorPackage::EndRun(instance);
    return code == GeneratorOk;
}

class MaterialJobManagerTest : public MaterialJobFixture {};

TEST_F(MaterialJobManagerTest, IsIdleAfterConstructionAndBusyOnceAnythingIsPosted)
{
    EXPECT_FALSE(manager->IsBusy());
    manager->CancelPending();
    EXPECT_TRUE(manager->IsBusy());
    EXPECT_FALSE(manager->Accepting());
    manager->WaitForIdle(nullptr);
    EXPECT_FALSE(manager->IsBusy());
    EXPECT_TRUE(manager->Accepting());
}

TEST_F(MaterialJobManagerTest, ADisabledMaterialPostsNothing)
{
    FakeMaterial& unlinked = AddMaterial(1, GeneratorStateFlags::Failed);
    FakeMaterial& linked = AddLinkedMaterial(2);
    linked.state.flags |= GeneratorStateFlags::Failed;
    for (FakeMaterial* material : {&unlinked, &linked}) {
        manager->QueueMaterial(*material, false);
        manager->QueueMaterial(*material, true);
        EXPECT_FALSE(manager->RequestUpdate(*material));
    }
    EXPECT_EQ(manager->QueuedCommands(), 0);
    EXPECT_FALSE(manager->IsBusy());
}

TEST_F(MaterialJobManagerTest, AReleasedMaterialRaisesNamingTheOperation)
{
    FakeMaterial& material = AddLinkedMaterial(1);
    material.state.flags |= GeneratorStateFlags::Released;
    EXPECT_THROW(manager->QueueMaterial(material, false), std::runtime_error);
    EXPECT_EQ(manager->QueuedCommands(), 0);
}

// The second request finds the first in the front buffer and lowers the count it was given; a
// material that fails its link is applied without a run and its count still falls to 0.
TEST_F(MaterialJobManagerTest, ADuplicateRequestCollectsOneJobAndEveryCountFallsBack)
{
    ReportCapture reports;
    FakeMaterial& material = AddMaterial(1);  // no archive: its link fails
    Queue(material);
    Queue(material);
    EXPECT_EQ(manager->QueuedCommands(), 1);
    EXPECT_EQ(material.pending.load(), 1);

    manager->WaitForIdle(nullptr);
    EXPECT_EQ(material.pending.load(), 0);
    EXPECT_NE(material.state.flags & GeneratorStateFlags::Failed, 0u);
    EXPECT_EQ(manager->CollectedRequests(), 0);
    EXPECT_EQ(host.runs.load(), 0);
    EXPECT_EQ(reports.CountContaining({"no generator archive"}), 1u);
}

// Link, run and upload: the job comes back attached, the values set meanwhile stay the
// material's, the image is uploaded once and a fence ends the work.
TEST_F(MaterialJobManagerTest, ALinkedRunUploadsItsImageAndKeepsTheMaterialsValues)
{
    FakeMaterial& material = AddCheckerMaterial(1);
    host.generate = [](GeneratorState& job, MaterialJobManager& manager) {
        job.inputs[0].value.components[0] = 0.75f;
        job.inputs[0].flags &= ~InputFlags::Changed;
        return RunLinkedJob(job, manager);
    };
    Queue(material);
    manager->WaitForIdle(nullptr);

    ASSERT_NE(material.state.package, nullptr);
    EXPECT_NE(material.state.package->instance, nullptr);
    ASSERT_EQ(host.uploads.size(), 1u);
    EXPECT_EQ(host.uploads[0].textureId, 101u);
    EXPECT_EQ(host.uploads[0].width, 8);
    EXPECT_EQ(host.uploads[0].height, 8);
    EXPECT_EQ(host.runs.load(), 1);
    EXPECT_EQ(material.pending.load(), 0);
    EXPECT_EQ(material.state.inputs[0].value.components[0], 0.25f);
    EXPECT_EQ(material.state.inputs[0].flags & InputFlags::Changed, 0u);
    EXPECT_EQ(material.state.flags & GeneratorStateFlags::Attached, 0u);
    EXPECT_GE(material.slotRefreshes, 2);
    EXPECT_EQ(manager->PendingUploads(), 0);
    EXPECT_EQ(manager->PendingFences(), 0);

    // Again on the linked material: one more run, one more upload.
    Queue(material);
    manager->WaitForIdle(nullptr);
    EXPECT_EQ(host.runs.load(), 2);
    EXPECT_EQ(host.uploads.size(), 2u);
    EXPECT_EQ(material.pending.load(), 0);
}

TEST_F(MaterialJobManagerTest, QueueingALinkedMaterialTwiceRefreshesTheQueuedJob)
{
    FakeMaterial& material = AddLinkedMaterial(1);
    material.state.inputs.resize(1);
    std::atomic<float> seen{0.0f};
    host.generate = [&seen](GeneratorState& job, MaterialJobManager&) {
        seen.store(job.inputs[0].value.components[0]);
        return false;
    };
    Queue(material);
    material.state.inputs[0].value.components[0] = 3.0f;
    Queue(material);
    EXPECT_EQ(manager->QueuedCommands(), 1);
    EXPECT_EQ(material.pending.load(), 1);
    manager->WaitForIdle(nullptr);
    EXPECT_EQ(host.runs.load(), 1);
    EXPECT_EQ(seen.load(), 3.0f);
    EXPECT_EQ(material.pending.load(), 0);
}

TEST_F(MaterialJobManagerTest, AJobReachingTheThreadAfterCancelPendingEndsWithoutRunning)
{
    FakeMaterial& material = AddLinkedMaterial(1);
    host.generate = [](GeneratorState&, MaterialJobManager&) { return false; };
    Queue(material);
    manager->CancelPending();
    manager->WaitForIdle(nullptr);
    EXPECT_EQ(host.runs.load(), 0);
    EXPECT_EQ(material.pending.load(), 0);

    Queue(material);
    manager->WaitForIdle(nullptr);
    EXPECT_EQ(host.runs.load(), 1);
    EXPECT_EQ(material.pending.load(), 0);
}

// Also a run that succeeds with nothing to upload lowers the count.
TEST_F(MaterialJobManagerTest, ResultsOfAMaterialDestroyedMeanwhileAreFreedAndTheUploadCountReturnsToZero)
{
    FakeMaterial& gone = AddLinkedMaterial(1);
    FakeMaterial& empty = AddLinkedMaterial(2);
    host.generate = [this](GeneratorState& job, MaterialJobManager& manager) {
        if (job.ownerId == 1) {
            manager.SetCachedImages(ImagesFor({101, 102}, 7));
            host.goneId.store(1);
        }
        return true;
    };
    Queue(gone);
    Queue(empty);
    manager->WaitForIdle(nullptr);
    EXPECT_TRUE(host.uploads.empty());
    EXPECT_EQ(manager->PendingUploads(), 0);
    EXPECT_EQ(empty.pending.load(), 0);
    EXPECT_FALSE(manager->IsBusy());
}

TEST_F(MaterialJobManagerTest, DestroyingTheManagerWithQueuedWorkRunsNothingAndLosesNothing)
{
    FakeMaterial& linked = AddLinkedMaterial(1);
    FakeMaterial& unlinked = AddMaterial(2);
    Queue(linked);
    Queue(linked, true);
    Queue(unlinked);
    manager->PostError("left over", 1, 3);
    manager.reset();
    EXPECT_EQ(host.runs.load(), 0);
}

// The worker's request waits for the main thread's read; the slot converts what was read.
TEST_F(MaterialJobManagerTest, ImageInputsAreReadOnTheMainThreadAndConvertedForTheGenerator)
{
    struct Case {
        uint32_t texture;
        uint8_t layout;
        std::vector<uint8_t> firstPixel;  // of the descriptor's pixels; empty: refused
        size_t reports;
    };
    const Case cases[] = {
        {WhiteTexture, 12, {255}, 0},                    // grey, 8 bits
        {WhiteTexture, 28, {0x00, 0xFF}, 0},             // grey, 16 bits: 65280
        {WhiteTexture, 16, {0xFF, 0xFF, 0xFF, 0xFF}, 0}, // colour, 16 bits: 255 x 257
        {0, 0, {0, 0, 0, 0}, 0},                         // no texture: black
        {UnreadableTexture, 0, {255, 0, 0, 255}, 1},     // the fill colour, reported
        {WhiteTexture, 4, {}, 1},                        // unknown layout: refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.layout));
        ReportCapture reports;
        FakeMaterial& material = AddLinkedMaterial(int32_t(materials.size() + 1));
        material.state.inputs.resize(1);
        material.state.inputs[0].valueType = InputValueType::Image;
        material.state.inputs[0].index = 0;
        material.state.inputs[0].name = "pattern";
        material.state.imageSlots.resize(1);
        material.state.imageSlots[0].textureId = int32_t(c.texture);
        std::vector<uint8_t> seen;
        host.generate = [&seen, &c](GeneratorState& job, MaterialJobManager& manager) {
            uint8_t request[GeneratorLayout::RequestBytes] = {};
            const int32_t side = 2;
            std::memcpy(request + GeneratorLayout::RequestWidth, &side, 4);
            std::memcpy(request + GeneratorLayout::RequestHeight, &side, 4);
            request[GeneratorLayout::RequestLayout] = c.layout;
            ProvideGeneratorImage(job, 0, request, manager);
            if (const uint8_t* pixels = job.imageSlots[0].DescriptorPixels(); pixels != nullptr && !c.firstPixel.empty())
                seen.assign(pixels, pixels + c.firstPixel.size());
            return false;
        };
        Queue(material);
        manager->WaitForIdle(nullptr);
        EXPECT_EQ(seen, c.firstPixel);
        EXPECT_EQ(reports.Count(), c.reports);
        EXPECT_EQ(manager->HasDependent(0, uint32_t(material.id)), !c.firstPixel.empty());
        EXPECT_EQ(material.pending.load(), 0);
    }
}

TEST_F(MaterialJobManagerTest, AnimatedMaterialsFollowTheClockWhileContentPlays)
{
    const bool wasRunning = GetGlobalFlag();
    FakeMaterial& animated = AddMaterial(1, GeneratorStateFlags::Animated);
    FakeMaterial& still = AddMaterial(2);
    EXPECT_EQ(manager->AddAnimated(animated), 0);
    EXPECT_EQ(manager->AddAnimated(animated), 0);
    EXPECT_EQ(manager->AddAnimated(still), -1);

    SetGlobalFlag(false);
    manager->Update(false);
    SetGlobalFlag(true);
    manager->Update(true);
    manager->Update(false);
    EXPECT_EQ(animated.times, std::vector<float>{2.5f});

    host.goneId.store(1);
    manager->Update(false);
    EXPECT_EQ(manager->AnimatedCount(), 0u);
    SetGlobalFlag(wasRunning);
}

// The frame hook and the asynchronous loader reach the singleton through the runtime's slots.
TEST_F(MaterialJobManagerTest, TheSingletonServesTheFrameStepAndTheLoadersBusyTest)
{
    manager.reset();
    MaterialJobManager* single = MaterialJobManager::Create(host);
    ASSERT_EQ(MaterialJobManager::Get(), single);
    const RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    ASSERT_NE(slots.IsMaterialJobManagerBusy, nullptr);
    ASSERT_NE(slots.RunMaterialJobStep, nullptr);
    EXPECT_FALSE(slots.IsMaterialJobManagerBusy());
    single->CancelPending();
    EXPECT_TRUE(slots.IsMaterialJobManagerBusy());
    for (int32_t step = 0; step < 10000 && slots.IsMaterialJobManagerBusy(); ++step) {
        slots.RunMaterialJobStep(0);
        SleepSeconds(0.001);
    }
    EXPECT_FALSE(slots.IsMaterialJobManagerBusy());
    slots.CountMaterialLoad();
    EXPECT_EQ(single->LoadEpoch(), 1);
    MaterialJobManager::DestroyInstance();
    EXPECT_EQ(MaterialJobManager::Get(), nullptr);
    EXPECT_EQ(slots.IsMaterialJobManagerBusy, nullptr);
    EXPECT_EQ(slots.RunMaterialJobStep, nullptr);
    EXPECT_EQ(LinkedPackage::forgetResult, nullptr);
}

}  // namespace
