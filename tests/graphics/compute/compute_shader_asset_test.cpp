// Compute shader assets on the recording device: the variant chosen for a device kind and level
// (and the empty one beside the list when none fits), the sizes and places constant values are
// copied to, textures and buffers on shared names, the dirty bits a dispatch clears, and the
// refusals: a kernel the device did not make, a device without compute, a variant past the
// 16-entry tables.

#include "graphics/compute/compute_shader_asset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/log/report_once.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "tests/graphics/materials_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Tests how a ComputeShaderAsset picks a variant for the current device, stages constant values,
// binds textures and buffers per kernel, and dispatches. Most tests build an asset from
// NullVariant, call OnLoaded to create its kernels and staging bytes, then compare the asset's own
// state with the calls the recording device kept. The device and the graphics caps are shared
// global state, so the fixture installs them before each test and puts the caps back afterwards.
// Slot numbers identify the recorded calls.
constexpr int32_t SlotCreateKernel = 195;
constexpr int32_t SlotDestroyKernel = 196;
constexpr int32_t SlotDestroyConstantBuffers = 199;
constexpr int32_t SlotSetConstantBuffers = 203;
constexpr int32_t SlotSetResources = 204;
constexpr int32_t SlotBindKernel = 205;
constexpr int32_t SlotDispatch = 206;

// Takes rows before arraySize and columns last, an order that is easy to mix up since all are
// int32_t. An arraySize of 0 means a single value, not an empty array.
ComputeConstantParam Parameter(const char* name, int32_t offset, int32_t rows, int32_t arraySize, int32_t columns)
{
    ComputeConstantParam parameter;
    parameter.name = ShaderPropertyNameToID(name);
    parameter.offset = offset;
    parameter.rowCount = rows;
    parameter.arraySize = arraySize;
    parameter.columnCount = columns;
    return parameter;
}

ComputeResourceBinding Binding(const char* name, int32_t bindPoint)
{
    ComputeResourceBinding binding;
    binding.name = ShaderPropertyNameToID(name);
    binding.bindPoint = bindPoint;
    return binding;
}

// Owns the assets and the device of a test. The order in TearDown matters: destroying a loaded
// asset releases its kernels and constant buffers through the device, so assets go first, then the
// device, then the caps, and the base world last.
class ComputeShaderAssetTest : public MaterialWorld {
protected:
    void SetUp() override
    {
        MaterialWorld::SetUp();
        UseDevice(GraphicsDeviceType::Null);
    }
    void TearDown() override
    {
        for (ComputeShaderAsset* asset : assets)
            NativeObject::Destroy(asset);
        SetRealGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
        GetGraphicsCaps() = savedCaps;
        MaterialWorld::TearDown();
    }
    // Replaces the current device, detaching the old one before destroying it. Assets made earlier
    // are left alone, so a test that switches devices in mid-run must not have loaded them: their
    // kernels would belong to the destroyed device.
    void UseDevice(GraphicsDeviceType type)
    {
        if (device != nullptr) {
            SetRealGraphicsDevice(nullptr);
            DestroyGraphicsDevice(device);
        }
        device = CreateRecordingGraphicsDevice(type);
        device->ReportCapabilities();
        SetRealGraphicsDevice(device);
    }
    // Leaves the asset unloaded: a test calls OnLoaded itself, which lets it change caps or device
    // answers first. The fixture destroys the asset in TearDown, and the name "Kernels" is what
    // the refusal reports are searched for.
    ComputeShaderAsset* MakeAsset(std::vector<ComputeShaderVariant> variants)
    {
        auto* asset = static_cast<ComputeShaderAsset*>(
            ProduceObject(&ComputeShaderAsset::typeRecord, 0, Label20, CreateMode::Normal));
        asset->SetName("Kernels");
        asset->GetVariants() = std::move(variants);
        assets.push_back(asset);
        return asset;
    }
    // A variant of the null device: buffer "A" of 32 bytes (a vector of 3 at 4, a value at 28 that
    // would pass its end, "shared"), buffer "B" of 16 ("shared" again); kernel 0 binds A, kernel 1
    // binds B; kernel 0 reads texture "Image" and writes "Image" or "Result".
    static ComputeShaderVariant NullVariant()
    {
        ComputeShaderVariant variant;
        variant.rendererKind = int32_t(GraphicsDeviceType::Null);
        ComputeConstantBuffer a;
        a.name = ShaderPropertyNameToID("A");
        // Staging places the buffers one after the other: A takes bytes 0 to 31 and B bytes 32 to
        // 47, 48 in all. "Edge" is 16 bytes wide, so from 28 it would run to 44, well into B.
        a.byteSize = 32;
        a.parameters = {Parameter("Vector", 4, 1, 0, 3), Parameter("Edge", 28, 1, 0, 4), Parameter("Shared", 0, 1, 0, 1)};
        ComputeConstantBuffer b;
        b.name = ShaderPropertyNameToID("B");
        b.byteSize = 16;
        b.parameters = {Parameter("Shared", 0, 1, 0, 1)};
        variant.constantBuffers = {a, b};
        ComputeKernel first;
        first.kernelName = ShaderPropertyNameToID("First");
        first.constantBufferBindings = {Binding("A", 0)};
        first.textureBindings = {Binding("Image", 3)};
        // "Image" is both a texture input and an output, so one SetTexture call has two places to
        // fill; "Result" stays unset to show an untouched output.
        first.outputBindings = {Binding("Image", 5), Binding("Result", 6)};
        first.threadGroupSize.values[0] = 64;
        ComputeKernel second;
        second.kernelName = ShaderPropertyNameToID("Second");
        second.constantBufferBindings = {Binding("B", 1)};
        variant.kernels = {first, second};
        return variant;
    }
    // Gives the newest call of the slot, or null when there is none. The pointer leads into the
    // device's own list, so read it before more calls are recorded.
    const RecordingGraphicsDevice::Call* LastCall(int32_t slot) const
    {
        for (auto call = device->calls.rbegin(); call != device->calls.rend(); ++call)
            if (call->slot == slot)
                return &*call;
        return nullptr;
    }

    RecordingGraphicsDevice* device = nullptr;
    // Copied while the fixture is constructed, before SetUp has the first device report its
    // capabilities, so TearDown can undo that report and a test's own edits.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    std::vector<ComputeShaderAsset*> assets;
};

TEST_F(ComputeShaderAssetTest, TheVariantOfTheDeviceKindAndLevel)
{
    struct Case {
        GraphicsDeviceType type;
        int32_t deviceLevel;
        std::vector<int32_t> levels;  // of variants of the device's kind, in order
        int32_t chosen;               // the level chosen; -1: none, the empty variant answers
    };
    // For the two family kinds the highest level not above the device's wins, in whatever order
    // the list has them: level 3 with 1, 2, 4 gives 2. With 4 and 5 nothing fits. OpenGLCore at
    // level 5 does not fall back to 2 or 1, and the null kind takes 9 although its level is 3.
    const Case cases[] = {
        {GraphicsDeviceType::OpenGLFamilyLevel1, 3, {1, 2, 4}, 2},
        {GraphicsDeviceType::OpenGLFamilyLevel1, 3, {2, 3, 1}, 3},
        {GraphicsDeviceType::OpenGLFamilyLevel1, 7, {2, 5, 6}, 6},
        {GraphicsDeviceType::OpenGLFamilyLevel2, 3, {4, 5}, -1},
        {GraphicsDeviceType::OpenGLCore, 5, {2, 1}, -1},
        {GraphicsDeviceType::Null, 3, {9, 1}, 9},
    };
    for (const Case& c : cases) {
        UseDevice(c.type);
        // Set after UseDevice, which has the new device report its capabilities, so the case's
        // level is the one in force when the variant is chosen.
        GetGraphicsCaps().deviceLevel = c.deviceLevel;
        std::vector<ComputeShaderVariant> variants;
        // A decoy at the front of the list: its level matches the device exactly but its kind does
        // not, so a choice made by level alone would return it.
        ComputeShaderVariant other;
        other.rendererKind = 2;
        other.level = c.deviceLevel;
        variants.push_back(other);
        for (const int32_t level : c.levels) {
            ComputeShaderVariant variant;
            variant.rendererKind = int32_t(c.type);
            variant.level = level;
            variants.push_back(variant);
        }
        ComputeShaderAsset* asset = MakeAsset(variants);
        const ComputeShaderVariant& chosen = asset->GetVariantForDevice(CurrentDeviceRendererKind, 0);
        // The result is a reference, so its address tells whether it is an element of the list or
        // the separate empty variant.
        const bool inList = &chosen >= asset->GetVariants().data() &&
                            &chosen < asset->GetVariants().data() + asset->GetVariants().size();
        SCOPED_TRACE(testing::Message() << int32_t(c.type) << " at level " << c.deviceLevel);
        EXPECT_EQ(chosen.rendererKind, int32_t(c.type));
        if (c.chosen >= 0) {
            EXPECT_TRUE(inList);
            EXPECT_EQ(chosen.level, c.chosen);
        } else {
            // The empty variant stands beside the list, which a query never changes.
            EXPECT_FALSE(inList);
            EXPECT_TRUE(chosen.kernels.empty());
            EXPECT_EQ(asset->GetVariants().size(), variants.size());
        }
    }
}

TEST_F(ComputeShaderAssetTest, AMissingVariantHasNoKernelsAndChangesNothingStored)
{
    ComputeShaderVariant elsewhere = NullVariant();
    // The kind is the one thing changed, so the variant still has a kernel named "First" that a
    // search ignoring the kind would find.
    elsewhere.rendererKind = 2;
    ComputeShaderAsset* asset = MakeAsset({elsewhere});
    asset->OnLoaded(LoadMode::AfterRead);
    ReportCapture reports;
    EXPECT_EQ(asset->FindKernel(ShaderPropertyNameToID("First")), -1);
    EXPECT_FALSE(asset->Dispatch(0, 1, 1, 1));
    ASSERT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.Reports()[0].line, ComputeShaderReportLine::MissingKernel);
    EXPECT_NE(reports.Reports()[0].text.find("First"), std::string::npos);
    EXPECT_EQ(reports.Reports()[1].line, ComputeShaderReportLine::InvalidDispatchKernel);
    EXPECT_EQ(reports.Reports()[1].context, asset->GetInstanceId());
    ASSERT_EQ(asset->GetVariants().size(), 1u);
    // A whole-variant comparison, so a load or query that altered any compared field of the stored
    // variant would show here.
    EXPECT_EQ(asset->GetVariants()[0], elsewhere);
}

TEST_F(ComputeShaderAssetTest, ParameterSizes)
{
    struct Case {
        int32_t rows, arraySize, columns;
        int64_t bytes;
    };
    // A lone 3-column row is 3 * 4 = 12 bytes, but in an array each element takes a full 16, so
    // four make 64. A row count of 0 counts as one row and a negative arraySize as no array. In
    // the last case the plain product is about 2^66, past int64_t, and the result must stop at
    // 2^44.
    for (const Case& c : {Case{1, 0, 3, 12}, Case{1, 4, 3, 64}, Case{4, 0, 4, 64}, Case{4, 2, 4, 128}, Case{0, -1, 2, 8},
                          Case{4, INT32_MAX, INT32_MAX, (int64_t(1) << 40) * 16}})
        EXPECT_EQ(Parameter("P", 0, c.rows, c.arraySize, c.columns).ByteSize(), c.bytes)
            << c.rows << " " << c.arraySize << " " << c.columns;
}

TEST_F(ComputeShaderAssetTest, ValuesAreCopiedUpToTheirSizeInsideTheirBuffer)
{
    ComputeShaderAsset* asset = MakeAsset({NullVariant()});
    asset->OnLoaded(LoadMode::AfterRead);
    ASSERT_EQ(asset->GetConstantDataSize(), 48);
    const std::vector<uint8_t> source(32, 0xAB);
    // Copies the staging bytes at each call, so every comparison sees the state at that moment,
    // untouched bytes included.
    const auto staged = [&] {
        return std::vector<uint8_t>(asset->GetConstantData(), asset->GetConstantData() + asset->GetConstantDataSize());
    };

    // A longer source copies the parameter's 12 bytes; a shorter one only its own.
    EXPECT_TRUE(asset->SetConstantValue(ShaderPropertyNameToID("Vector"), 32, source.data()));
    std::vector<uint8_t> expected(48, 0);
    // "Vector" starts at 4 and holds 12 bytes, so 4 to 15 change although 32 were offered.
    std::fill(expected.begin() + 4, expected.begin() + 16, uint8_t(0xAB));
    EXPECT_EQ(staged(), expected);
    const uint8_t two[2] = {1, 2};
    EXPECT_TRUE(asset->SetConstantValue(ShaderPropertyNameToID("Vector"), 2, two));
    expected[4] = 1;
    expected[5] = 2;
    EXPECT_EQ(staged(), expected);
    // Bit 0 stands for buffer A; B has not been written, so bit 1 stays clear.
    EXPECT_EQ(asset->GetDirtyMask(), 1u);

    // A value whose stored place passes its buffer's end stops there: B's bytes stay.
    EXPECT_TRUE(asset->SetConstantValue(ShaderPropertyNameToID("Edge"), 16, source.data()));
    // Of the 16 bytes offered, 28 to 31 are written; byte 32 is B's first.
    std::fill(expected.begin() + 28, expected.begin() + 32, uint8_t(0xAB));
    EXPECT_EQ(staged(), expected);

    // A name in both buffers writes and marks the first only.
    EXPECT_TRUE(asset->SetConstantValue(ShaderPropertyNameToID("Shared"), 4, source.data()));
    // A's "Shared" is at byte 0 and B's at byte 32, which must still read 0.
    std::fill(expected.begin(), expected.begin() + 4, uint8_t(0xAB));
    EXPECT_EQ(staged(), expected);
    EXPECT_EQ(asset->GetDirtyMask(), 1u);

    // No parameter of the name: false, reported once, nothing written. (An earlier run in this
    // process may have reported the same text already.)
    ReportOnce::Clear();
    ReportCapture reports;
    EXPECT_FALSE(asset->SetConstantValue(ShaderPropertyNameToID("Absent"), 4, source.data()));
    EXPECT_FALSE(asset->SetConstantValue(ShaderPropertyNameToID("Absent"), 4, source.data()));
    EXPECT_EQ(reports.CountContaining({"Absent"}), 1u);
    EXPECT_EQ(staged(), expected);
}

TEST_F(ComputeShaderAssetTest, ATextureAndABufferOnOneOutputNameSwitchItsSlot)
{
    ComputeShaderAsset* asset = MakeAsset({NullVariant()});
    asset->OnLoaded(LoadMode::AfterRead);
    const ShaderPropertyId image = ShaderPropertyNameToID("Image");
    ASSERT_TRUE(asset->SetTexture(0, image, 77, 4));
    const ComputeKernelBlock* block = asset->GetKernelBlock(0);
    // Index 0 is the place of the binding in the kernel's list, while the bind points 3 and 5 are
    // separate numbers. The output's bind point also carries a bit that marks a texture, which a
    // buffer on the same name must clear again.
    EXPECT_EQ(block->textureIds[0], 77u);
    EXPECT_EQ(block->textureDimensions[0], 4);
    EXPECT_EQ(block->outputTextureIds[0], 77u);
    EXPECT_EQ(block->outputBindPoints[0], 5 | ComputeOutputTextureBit);
    EXPECT_EQ(block->outputBindPoints[1], 6);
    ASSERT_TRUE(asset->SetBuffer(0, image, 9));
    EXPECT_EQ(block->outputBufferHandles[0], 9u);
    EXPECT_EQ(block->outputBindPoints[0], 5);

    ReportCapture reports;
    // The asset has kernels 0 and 1, so 2 is just past the end. SetTexture refuses it silently,
    // whereas SetBuffer reports its bad kernel index.
    EXPECT_FALSE(asset->SetTexture(2, image, 77, 4));
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_FALSE(asset->SetBuffer(-1, image, 9));
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].line, ComputeShaderReportLine::InvalidBufferKernel);
}

TEST_F(ComputeShaderAssetTest, ADispatchClearsTheDirtyBitsOfTheBuffersItsKernelBinds)
{
    ComputeShaderAsset* asset = MakeAsset({NullVariant()});
    asset->OnLoaded(LoadMode::AfterRead);
    const uint32_t value = 5;
    asset->SetConstantValue(ShaderPropertyNameToID("Vector"), 4, &value);
    // Both buffers call this parameter "Shared", and a lookup stops at A's. Renaming B's copy
    // makes it reachable, and it works after loading because names are looked up in the stored
    // variant on each call.
    asset->GetVariants()[0].constantBuffers[1].parameters[0].name = ShaderPropertyNameToID("OnlyB");
    asset->SetConstantValue(ShaderPropertyNameToID("OnlyB"), 4, &value);
    ASSERT_EQ(asset->GetDirtyMask(), 3u);

    // Loading has already recorded calls of its own, so the comparison starts from here.
    const size_t before = device->calls.size();
    ASSERT_TRUE(asset->Dispatch(0, 16, 1, 1));
    // The mask was 3; kernel 0 binds A alone, so bit 0 is cleared and B's bit waits for a kernel
    // that binds B.
    EXPECT_EQ(asset->GetDirtyMask(), 2u);
    std::vector<int32_t> slots;
    for (size_t index = before; index < device->calls.size(); ++index)
        slots.push_back(device->calls[index].slot);
    // The order is part of the check: the kernel is bound and its constants and resources are set
    // before the dispatch that uses them.
    EXPECT_EQ(slots, (std::vector<int32_t>{SlotBindKernel, SlotSetConstantBuffers, SlotSetResources, SlotDispatch}));
    // The upload saw both buffers dirty; kernel 0 binds A at 0 and not B.
    EXPECT_NE(LastCall(SlotSetConstantBuffers)->arguments.find("ptr, 3, 48"), std::string::npos);
    EXPECT_EQ(asset->GetKernelBlock(0)->constantBufferBindPoints[0], 0);
    EXPECT_EQ(asset->GetKernelBlock(0)->constantBufferBindPoints[1], -1);
    EXPECT_NE(LastCall(SlotDispatch)->arguments.find("16, 1, 1"), std::string::npos);

    // Kernel 1 binds B, so its dispatch clears the remaining bit.
    ASSERT_TRUE(asset->Dispatch(1, 1, 1, 1));
    EXPECT_EQ(asset->GetDirtyMask(), 0u);
    uint32_t x = 0, y = 0, z = 0;
    EXPECT_TRUE(asset->GetKernelThreadGroupSizes(0, &x, &y, &z));
    EXPECT_EQ(x, 64u);
    EXPECT_FALSE(asset->GetKernelThreadGroupSizes(2, &x, &y, &z));
}

TEST_F(ComputeShaderAssetTest, DispatchRefusals)
{
    ReportCapture reports;
    // A kernel the device could not make: line 438 and no device call.
    device->answers.computeKernelCreationFails = true;
    ComputeShaderAsset* asset = MakeAsset({NullVariant()});
    asset->OnLoaded(LoadMode::AfterRead);
    const size_t before = device->calls.size();
    EXPECT_FALSE(asset->Dispatch(0, 1, 1, 1));
    EXPECT_FALSE(asset->DispatchIndirect(1, 4, 0));
    EXPECT_EQ(device->calls.size(), before);
    ASSERT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.Reports()[0].line, ComputeShaderReportLine::KernelNotCreated);

    // A device that runs no compute programs: line 426.
    reports.Clear();
    GetGraphicsCaps().supportsComputePrograms = 0;
    EXPECT_FALSE(asset->Dispatch(0, 1, 1, 1));
    ASSERT_EQ(reports.Count(), 1u);
    // The kernels are still missing here, so this line shows that compute support is checked
    // before the kernel is.
    EXPECT_EQ(reports.Reports()[0].line, ComputeShaderReportLine::ComputeUnsupported);
    EXPECT_EQ(device->calls.size(), before);
}

TEST_F(ComputeShaderAssetTest, AVariantPastTheTablesIsRefusedWhenLoaded)
{
    ComputeShaderVariant variant = NullVariant();
    variant.constantBuffers.resize(17);
    ComputeShaderAsset* wide = MakeAsset({variant});
    variant = NullVariant();
    // The excess is in the second kernel while the first fits, yet the whole variant is refused
    // and no kernel is created.
    variant.kernels[1].outputBindings.resize(17);
    ComputeShaderAsset* bound = MakeAsset({variant});
    variant = NullVariant();
    variant.constantBuffers[1].byteSize = ComputeShaderAsset::MaximumConstantBufferSize + 1;
    ComputeShaderAsset* large = MakeAsset({variant});
    ReportCapture reports;
    for (ComputeShaderAsset* asset : {wide, bound, large}) {
        // Cleared for each asset, so the count of 1 below means one report per refused asset.
        reports.Clear();
        asset->OnLoaded(LoadMode::AfterRead);
        EXPECT_EQ(asset->GetKernelCount(), 0);
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_NE(reports.Reports()[0].text.find("Kernels"), std::string::npos);
    }
    EXPECT_EQ(device->CountOf(SlotCreateKernel), 0u);
}

TEST_F(ComputeShaderAssetTest, DestroyingReleasesKernelsAndConstantBuffers)
{
    ComputeShaderAsset* asset = MakeAsset({NullVariant()});
    asset->OnLoaded(LoadMode::AfterRead);
    asset->OnLoaded(LoadMode::AfterRead);
    // Each load creates the variant's two kernels, 4 in all, and the second load first releases
    // the 2 from the one before.
    EXPECT_EQ(device->CountOf(SlotCreateKernel), 4u);
    EXPECT_EQ(device->CountOf(SlotDestroyKernel), 2u);
    // The fixture must forget the asset before it is destroyed here, or TearDown would destroy it
    // a second time.
    assets.clear();
    NativeObject::Destroy(asset);
    EXPECT_EQ(device->CountOf(SlotDestroyKernel), 4u);
    // One release for the reload and one for the destruction.
    EXPECT_EQ(device->CountOf(SlotDestroyConstantBuffers), 2u);
}

}  // namespace
