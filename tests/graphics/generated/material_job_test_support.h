/*
 * Runs a job manager against an in-memory host, so a test can read back what the manager asked for
 * as counters and lists. Materials added through the fixture are registered with the host by id;
 * Queue hands one to the manager, and the host then resolves ids, fills readbacks, records uploads
 * and passes generation to a callback the test sets. The fixture swaps the process's main thread
 * identity for the length of a test and resets the generator call records on both sides of it.
 */
#pragma once
// What the job manager's tests share: materials and a host of their own (uploads and runs
// recorded, a white and an unreadable texture to read), and a fixture with the calling thread
// as the main thread, a manager over that host, and materials of the checker package.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/threads/thread_identity.h"
#include "graphics/generated/generator_state.h"
#include "graphics/generated/material_job_manager.h"
#include "graphics/image_buffer.h"
#include "tests/graphics/generated/generated_test_files.h"

namespace MaterialJobTestSupport {

struct FakeMaterial : MaterialJobMaterial {
    int32_t id = 0;
    GeneratorState state;
    std::atomic<int32_t> pending{0};
    int32_t slotRefreshes = 0;
    int32_t stateRefreshes = 0;
    std::vector<float> times;

    int32_t InstanceId() const override { return id; }
    const char* MaterialName() const override { return "Brick"; }
    GeneratorState& State() override { return state; }
    std::atomic<int32_t>& PendingJobs() override { return pending; }
    // Throws whatever the material's state, so a path that gets here ends in a runtime_error
    // carrying the operation's name.
    void ThrowIfReleased(const char* operation) override { throw std::runtime_error(operation); }
    bool HasLiveOutput(uint32_t) override { return true; }
    void RefreshTextureSlots() override { ++slotRefreshes; }
    void RefreshGeneratorState() override { ++stateRefreshes; }
    void UpdateForTime(float time) override { times.push_back(time); }
};

struct Upload {
    uint32_t textureId;
    uint16_t width;
    uint16_t height;
    uint8_t firstByte;
};

constexpr uint32_t WhiteTexture = 5;
constexpr uint32_t UnreadableTexture = 6;

struct FakeHost : MaterialJobHost {
    std::map<int32_t, FakeMaterial*> materials;
    // An id that resolves to null although its material stays registered: with 7 here,
    // ResolveMaterial(7) fails while the map still holds 7. The default makes id 0 unresolvable.
    std::atomic<int32_t> goneId{0};
    // A plain vector, unlike the atomic run count, so uploads must not arrive from two threads at
    // once.
    std::vector<Upload> uploads;
    std::atomic<int32_t> runs{0};
    std::function<bool(GeneratorState&, MaterialJobManager&)> generate;

    MaterialJobMaterial* ResolveMaterial(int32_t instanceId) override
    {
        if (instanceId == goneId.load())
            return nullptr;
        auto found = materials.find(instanceId);
        return found != materials.end() ? found->second : nullptr;
    }
    bool UploadResult(uint32_t textureId, const GeneratorImage& image) override
    {
        // Keeps one byte rather than the pointer, so the record outlives the image. The image must
        // hold at least one byte.
        uploads.push_back({textureId, image.width, image.height, static_cast<const uint8_t*>(image.pixels)[0]});
        return true;
    }
    TextureReadback ReadTexture(uint32_t textureId, ImageBuffer& image) override
    {
        if (textureId == UnreadableTexture)
            return TextureReadback::UnreadableWithPixels;
        if (textureId != WhiteTexture)
            return TextureReadback::Missing;
        // Fills row by row through Pixel, so padding between rows is left alone. The caller must
        // have sized the image already; the two refusals above leave it untouched.
        for (int64_t y = 0; y < image.Height(); ++y)
            std::memset(image.Pixel(0, y), 255, size_t(image.Width()) * ImageBuffer::BytesPerPixel(image.Format()));
        return TextureReadback::Read;
    }
    double CurrentTime() override { return 2.5; }
    bool Generate(GeneratorState& job, MaterialJobManager& manager) override
    {
        runs.fetch_add(1);
        // With no callback set, the run is still counted but reports failure.
        return generate ? generate(job, manager) : false;
    }
};

class MaterialJobFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before it is overwritten, because TearDown has to put it back for later tests in
        // the process.
        previousMainThread = GetMainThreadIdentity();
        SetMainThreadIdentity(GetCurrentThreadIdentity());
        GeneratorCalls::Reset();
        manager = std::make_unique<MaterialJobManager>(host);
    }
    void TearDown() override
    {
        // Materials first: their packages' instances belong to the manager's context.
        materials.clear();
        manager.reset();
        if (content != nullptr)
            content->Release();
        GeneratorCalls::Reset();
        SetMainThreadIdentity(previousMainThread);
    }

    // The reference stays good as more materials are added, since the vector moves only the owning
    // pointers. A repeated id redirects the host to the newer material, while the older one lives
    // on until TearDown.
    FakeMaterial& AddMaterial(int32_t id, uint32_t flags = 0)
    {
        auto material = std::make_unique<FakeMaterial>();
        material->id = id;
        material->state.ownerId = id;
        material->state.flags = flags;
        host.materials[id] = material.get();
        materials.push_back(std::move(material));
        return *materials.back();
    }
    // A material of the checker graph, not linked yet: inputs tint and cells, one 8 x 8 output.
    FakeMaterial& AddCheckerMaterial(int32_t id)
    {
        // The package is built on first use and shared by later checker materials; the fixture
        // keeps one reference until TearDown.
        if (content == nullptr) {
            content = CreateRefCounted<GeneratorArchiveContent>(Label77);
            const std::vector<uint8_t> package = GeneratorFormat::Write(GeneratedTestFiles::CheckerPackage(8, 8));
            EXPECT_TRUE(content->Package().Resize(uint32_t(package.size())));
            std::memcpy(content->Package().Data(), package.data(), package.size());
        }
        FakeMaterial& material = AddMaterial(id);
        GeneratorState& state = material.state;
        state.generatorName = "Checker";
        state.ShareContent(content);
        state.inputs.resize(2);
        state.inputs[0].name = "tint";
        state.inputs[0].archiveId = 1;
        state.inputs[0].valueType = InputValueType::Float4;
        state.inputs[0].value.components[0] = 0.25f;
        state.inputs[1].name = "cells";
        state.inputs[1].archiveId = 2;
        state.inputs[1].valueType = InputValueType::Integer1;
        OutputRecord output;
        output.SetArchiveId(10);
        output.activeFormat = 4;
        // Material 3 gets texture 103, so ids from 0 up stay clear of the host's special textures
        // 5 and 6.
        output.textureId = uint32_t(id + 100);
        state.outputs.push_back(output);
        return material;
    }
    // A material attached to a package of its own without a generator instance.
    FakeMaterial& AddLinkedMaterial(int32_t id)
    {
        FakeMaterial& material = AddMaterial(id);
        material.state.AttachPackage(LinkedPackage::Create());
        return material;
    }
    void Queue(FakeMaterial& material, bool immediate = false)
    {
        // Raised before the call, so the job already counts as pending when the manager first
        // looks at the material.
        material.pending.fetch_add(1);
        manager->QueueMaterial(material, immediate);
    }

    uint32_t previousMainThread = 0;
    // Declared before the manager, which is built over it, so it is also destroyed after it.
    FakeHost host;
    std::vector<std::unique_ptr<FakeMaterial>> materials;
    GeneratorArchiveContent* content = nullptr;
    std::unique_ptr<MaterialJobManager> manager;
};

}  // namespace MaterialJobTestSupport
