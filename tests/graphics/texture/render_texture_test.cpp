// RenderTexture over its Texture base: defaults and the setters' refusals, creation with its
// fallbacks against the device's render-texture capabilities, the surface map and memory
// accounting, binding (mips, the back buffer, resolves, readback) and the stored form.

#include "graphics/texture/render_texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/memory_manager.h"
#include "graphics/graphics_caps.h"
#include "graphics/null_graphics_device.h"
#include "graphics/texture/render_surface_map.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Slot numbers under which the recording device logs the calls these tests count.
constexpr int32_t CanCreateRenderSurfaceSlot = 231;
constexpr int32_t CopyScreenRectSlot = 234;
constexpr int32_t ResolveRenderSurfaceSlot = 89;
constexpr int32_t DiscardSurfaceContentsSlot = 93;

// Keeps a list of the textures a test makes, so teardown can destroy them even when an assertion
// ends the test early, and restores the global capabilities afterwards.
class RenderTextureTest : public TextureTest {
protected:
    // Sets up an object of the given size without creating its surfaces. Those come with Create or
    // with the first bind, so a test can still change properties and capabilities in between.
    RenderTexture* Make(int32_t width = 256, int32_t height = 256)
    {
        auto* texture = static_cast<RenderTexture*>(
            ProduceObject(&RenderTexture::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        texture->SetWidth(width);
        texture->SetHeight(height);
        made.push_back(texture);
        return texture;
    }
    // A reference to the global capabilities, not a copy: what a test writes here stays in force
    // until AfterStop.
    RenderTextureCaps& Caps() { return GetGraphicsCaps().renderTextures; }
    void BeforeStartup() override { savedCaps = GetGraphicsCaps().renderTextures; }
    void AfterStop() override { GetGraphicsCaps().renderTextures = savedCaps; }
    void BeforeStop() override
    {
        // Unbinding comes before the destruction, since releasing the bound texture is an error
        // that gets reported.
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        for (RenderTexture* texture : made)
            NativeObject::Destroy(texture);
        made.clear();
    }
    std::vector<RenderTexture*> made;
    RenderTextureCaps savedCaps;
};

TEST_F(RenderTextureTest, AFreshTextureHasTheDefaults)
{
    // Produced directly and not through Make, whose size setters would hide the object's own
    // default width and height. It is still added to the list for teardown.
    auto* texture = static_cast<RenderTexture*>(
        ProduceObject(&RenderTexture::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    made.push_back(texture);
    EXPECT_EQ(texture->GetWidth(), 256);
    EXPECT_EQ(texture->GetHeight(), 256);
    EXPECT_EQ(texture->antiAliasing, 1);
    EXPECT_EQ(texture->depthFormat, 2);
    EXPECT_EQ(texture->dimension, 2);
    EXPECT_EQ(texture->colorFormat, 0);
    EXPECT_EQ(texture->mipMap, 0);
    EXPECT_EQ(texture->autoGenerateMips, 1);
    EXPECT_FLOAT_EQ(texture->GetTexelWidth(), 1.0f / 256);
    EXPECT_FLOAT_EQ(texture->GetTexelHeight(), 1.0f / 256);
    EXPECT_EQ(texture->GetMipmapCount(), 1);
    EXPECT_EQ(texture->GetSettings().wrapMode, 1);
    // Both texture ids exist before any surface has been created, and they must differ.
    EXPECT_NE(texture->GetSecondTextureId(), 0u);
    EXPECT_NE(texture->GetSecondTextureId(), texture->GetTextureId());
}

TEST_F(RenderTextureTest, SettersRefuseBadValuesAndEveryChangeOnceCreated)
{
    RenderTexture* texture = Make(64, 64);
    {
        ReportCapture reports;
        // Each refused sample count leaves the old value of 1 in place and gives one message,
        // hence three in total.
        for (int32_t bad : {3, 0, 16}) {
            texture->SetAntiAliasing(bad);
            EXPECT_EQ(texture->antiAliasing, 1) << bad;
        }
        EXPECT_EQ(reports.Count(), 3u);
    }
    {
        ReportCapture reports;
        // Format 7 is not stored as such: the setter replaces it with the device's default,
        // answered here as 20. The following call with 0 is accepted silently, so the two messages
        // come from 23 and 3.
        device->answers.defaultRenderTextureFormat = 20;
        texture->SetColorFormat(7);
        EXPECT_EQ(texture->colorFormat, 20);
        texture->SetColorFormat(0);
        texture->SetColorFormat(23);
        texture->SetDepthFormat(3);
        ASSERT_EQ(reports.Count(), 2u);
        EXPECT_EQ(reports.Reports()[0].context, 0) << "out-of-range formats name no object";
        EXPECT_EQ(reports.Reports()[1].context, 0);
        // Unlike the format messages, this one is checked for the rejected value itself.
        texture->SetDimension(9);
        ASSERT_EQ(reports.Count(), 3u);
        EXPECT_NE(reports.Reports()[2].text.find('9'), std::string::npos);
        EXPECT_EQ(texture->dimension, 2);
    }
    {
        // Gamma colour space: sRGB is never granted, and nothing is said when it was off.
        ReportCapture reports;
        texture->SetSRGB(true);
        EXPECT_EQ(texture->sRGBWanted, 0);
        EXPECT_EQ(reports.Count(), 0u);
    }
    // From here on the surfaces exist with the old properties. Each setter must refuse, or the
    // fields would no longer describe the surfaces.
    ASSERT_TRUE(texture->Create());
    ReportCapture reports;
    texture->SetWidth(32);
    texture->SetHeight(32);
    texture->SetAntiAliasing(4);
    texture->SetDepthFormat(0);
    texture->SetColorFormat(2);
    texture->SetDimension(4);
    texture->SetMipMap(true);
    EXPECT_EQ(reports.Count(), 7u) << "one message per property";
    EXPECT_EQ(texture->GetWidth(), 64);
    EXPECT_EQ(texture->antiAliasing, 1);
    EXPECT_EQ(texture->colorFormat, 0);
}

TEST_F(RenderTextureTest, CreationFallsBackOrFailsAsTheDeviceAllows)
{
    struct Case {
        const char* name;
        int32_t width, height, dimension, colorFormat, depthFormat, maxSize;
        bool created;
        int32_t expectedWidth, expectedHeight, expectedDepthFormat;
        const char* messagePart;
    };
    // In the first row 2048 goes to 1024 and then 512, the maximum. The 600 x 400 row has the same
    // maximum but cannot be halved, so it fails with its size unchanged. In the depth-only row the
    // depth format is raised from 0 to 1 and creation goes on, with a message.
    const Case cases[] = {
        {"halved to the maximum", 2048, 2048, 2, 0, 2, 512, true, 512, 512, 2, nullptr},
        {"refused non-power-of-two", 600, 400, 2, 0, 2, 512, false, 600, 400, 2, "not supported"},
        {"cube not a power of two", 100, 100, 4, 0, 2, 16384, false, 100, 100, 2, "square powers of two"},
        {"depth-only forces a depth buffer", 64, 64, 2, 1, 0, 16384, true, 64, 64, 1, "forced"},
        {"device refuses every size", 64, 64, 2, 0, 2, 0, false, 64, 64, 2, "side is 0"},
        {"refuses even 4 x 4", 64, 64, 2, 0, 2, 3, false, 64, 64, 2, "side is 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each row, because the value of the row before would otherwise still apply.
        Caps().maxSize = c.maxSize;
        RenderTexture* texture = Make(c.width, c.height);
        texture->SetDimension(c.dimension);
        // Written straight to the field, so the row's value reaches Create without passing through
        // the setter.
        texture->colorFormat = c.colorFormat;
        texture->SetDepthFormat(c.depthFormat);
        // Textures from earlier rows stay alive until teardown, so a failed row is compared with
        // the state just before it and not with zero.
        const uint64_t memoryBefore = device->GetRenderTextureMemory();
        const uint32_t entriesBefore = RenderSurfaceMap::Size();
        const size_t asksBefore = device->CountOf(CanCreateRenderSurfaceSlot);
        ReportCapture reports;
        EXPECT_EQ(texture->Create(), c.created);
        EXPECT_EQ(texture->IsCreated(), c.created);
        EXPECT_EQ(texture->depthFormat, c.expectedDepthFormat);
        if (c.messagePart != nullptr) {
            ASSERT_GE(reports.Count(), 1u);
            EXPECT_NE(reports.Reports()[0].text.find(c.messagePart), std::string::npos) << reports.Reports()[0].text;
        }
        if (c.created) {
            EXPECT_EQ(texture->GetWidth(), c.expectedWidth);
            EXPECT_EQ(texture->GetHeight(), c.expectedHeight);
            ASSERT_NE(texture->GetDepthSurface(), nullptr);
            EXPECT_EQ(texture->GetDepthSurface()->width, c.expectedWidth);
            // The checks below hold only for failures: no surface, no accounted memory and no map
            // entry may be left behind.
            continue;
        }
        EXPECT_EQ(texture->GetColorSurface(), nullptr);
        EXPECT_EQ(texture->GetDepthSurface(), nullptr);
        EXPECT_EQ(device->GetRenderTextureMemory(), memoryBefore);
        EXPECT_EQ(RenderSurfaceMap::Size(), entriesBefore);
        // A device that refuses every size must not keep Create asking forever; from 64 x 64 at
        // most eight questions are allowed.
        EXPECT_LE(device->CountOf(CanCreateRenderSurfaceSlot) - asksBefore, 8u) << "the halving stops";
    }
}

TEST_F(RenderTextureTest, ACubeTakesItsWidthAsHeightWhenLoaded)
{
    // The setters accept the unequal sides, so such a cube can exist until OnLoaded makes the
    // height follow the width.
    RenderTexture* texture = Make(128, 64);
    texture->SetDimension(4);
    texture->OnLoaded(LoadMode{});
    EXPECT_EQ(texture->GetHeight(), 128);
}

// Lets the callback below, a lambda without captures, reach the vector of the running test.
std::vector<std::string>* forgottenLog = nullptr;

TEST_F(RenderTextureTest, CreatedSurfacesAreMappedAccountedAndForgottenInOrder)
{
    std::vector<std::string> forgotten;
    forgottenLog = &forgotten;
    // Names the surface by comparing it with those its owner holds, so it works only while the
    // owner still has its pointers at the time of the call. Whatever is neither colour nor
    // resolved is taken as depth.
    GetTextureServiceSlots().RenderSurfaceReleased = [](const RenderSurface* surface, const RenderTexture* owner) {
        forgottenLog->push_back(surface == owner->GetColorSurface()      ? "colour"
                                : surface == owner->GetResolvedSurface() ? "resolved"
                                                                         : "depth");
    };
    // With this at 0, the two-sample texture gets a resolved surface as well, which gives the
    // release order its third entry.
    Caps().samplesMultisampled = 0;
    RenderTexture* texture = Make(64, 32);
    texture->SetAntiAliasing(2);
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(RenderSurfaceMap::Find(texture->GetColorSurface()), texture);
    EXPECT_EQ(RenderSurfaceMap::Find(texture->GetDepthSurface()), texture);
    // 64 x 32 is 2048 texels; 4 bytes of colour and 4 of depth make 16384 bytes, and two samples
    // double that to 32768. The resolved surface adds nothing to the figure.
    EXPECT_EQ(texture->GetAccountedMemory(), (64 * 32 * 4 + 64 * 32 * 4) * 2);
    // The device's total can equal this one texture's share because no other render texture has
    // been created in the test.
    EXPECT_EQ(device->GetRenderTextureMemory(), uint64_t(texture->GetAccountedMemory()));
    EXPECT_EQ(Texture::FindById(texture->GetTextureId()), texture);

    texture->Release();
    EXPECT_EQ(forgotten, (std::vector<std::string>{"colour", "resolved", "depth"}));
    EXPECT_EQ(RenderSurfaceMap::Size(), 0u);
    EXPECT_EQ(device->GetRenderTextureMemory(), 0u);
    EXPECT_EQ(texture->GetAccountedMemory(), 0);
    // The vector is local, so the pointer is cleared before it goes out of scope. The texture is
    // already released by then and has no surfaces left to report at teardown.
    forgottenLog = nullptr;
}

TEST_F(RenderTextureTest, MemoryOfHugeStoredSizesSaturates)
{
    // 2^20 x 2^20 texels at 8 bytes each are 2^43 bytes. EstimateMemory returns that exactly in 64
    // bits, while the 32-bit runtime size must stop at INT32_MAX and not wrap. Nothing is created,
    // so no such memory is needed.
    RenderTexture* texture = Make(1 << 20, 1 << 20);
    EXPECT_EQ(texture->GetRuntimeMemorySize(), INT32_MAX);
    EXPECT_EQ(RenderTexture::EstimateMemory(1 << 20, 1 << 20, 1, 0, 2, 2, false), uint64_t(8) << 40);
}

TEST_F(RenderTextureTest, BindingFallsBackToTheBackBufferAndClampsTheMipLevel)
{
    RenderSurface* backColor = nullptr;
    device->GetBackBufferColorSurface(&backColor);
    // A width of 0 makes creation fail. The bind still returns true, because it falls back to the
    // back buffer, and the active texture then reads as null and not as the broken one.
    RenderTexture* broken = Make(0, 64);
    {
        ReportCapture reports;
        EXPECT_TRUE(RenderTexture::SetActive(broken, 0, -1, 0, 0));
    }
    RenderSurface* bound = nullptr;
    device->GetActiveColorSurface(&bound, 0);
    EXPECT_EQ(bound, backColor);
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);

    RenderTexture* mipped = Make(256, 256);
    mipped->SetMipMap(true);
    mipped->SetAutoGenerateMips(false);
    // A side of 256 has nine levels, 0 to 8, so level 9 is clamped to 8. The texture is also
    // created by this very call.
    RenderTexture::SetActive(mipped, 9, -1, 0, 0);
    EXPECT_EQ(device->GetActiveRenderTarget().mipLevel, 8);
    EXPECT_EQ(RenderTexture::GetActive(0), mipped);

    // Without mips there is only level 0, so the same request for 9 ends there.
    RenderTexture* flat = Make(256, 256);
    RenderTexture::SetActive(flat, 9, -1, 0, 0);
    EXPECT_EQ(device->GetActiveRenderTarget().mipLevel, 0);

    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
}

TEST_F(RenderTextureTest, MultisamplingFollowsTheMasksAndGrabsGoToTheResolvedSurface)
{
    Caps().samplesMultisampled = 0;
    // Bit n of the mask allows n samples, so only 1 and 2 are open here. The 8 asked for falls to
    // 2, the highest count allowed.
    Caps().colorSampleMasks[0] = (1u << 1) | (1u << 2);
    RenderTexture* texture = Make(64, 64);
    texture->SetAntiAliasing(8);
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(texture->GetColorSurface()->sampleCount, 2);
    ASSERT_NE(texture->GetResolvedSurface(), nullptr);
    EXPECT_EQ(texture->GetResolvedSurface()->sampleCount, 1);
    // The texture's own id belongs to the resolved surface, so whoever uses the texture by id gets
    // the single-sample image.
    EXPECT_EQ(texture->GetResolvedSurface()->textureId, texture->GetTextureId());

    const size_t from = device->calls.size();
    // Clipped to the 64 x 64 texture, x runs from -8..92 to 0..64 and y from 4..204 to 4..64. That
    // leaves origin (0, 4) and size 64 x 60, as the trace shows.
    texture->GrabScreenRect(-8, 4, 100, 200);
    ASSERT_EQ(device->CountOf(CopyScreenRectSlot), 1u);
    const std::string trace = device->Trace(from);
    EXPECT_NE(trace.find("{0 4 64 60}"), std::string::npos) << trace;
    EXPECT_EQ(device->calls.back().pointers[0], texture->GetResolvedSurface());
    // Starts at x = 100, beyond the right edge at 64, so clipping leaves nothing and the count
    // must stay at 1.
    texture->GrabScreenRect(100, 0, 10, 10);
    EXPECT_EQ(device->CountOf(CopyScreenRectSlot), 1u) << "an empty rectangle copies nothing";

    // Binding away from the texture resolves it.
    RenderTexture::SetActive(texture, 0, -1, 0, 0);
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    EXPECT_EQ(device->CountOf(ResolveRenderSurfaceSlot), 1u);

    // Three discards match the three surfaces held: colour, resolved and depth.
    texture->DiscardAll();
    EXPECT_EQ(device->CountOf(DiscardSurfaceContentsSlot), 3u);
}

TEST_F(RenderTextureTest, ReleasingTheActiveTextureReportsAndBindsTheBackBuffer)
{
    RenderTexture* texture = Make(32, 32);
    RenderTexture::SetActive(texture, 0, -1, 0, 0);
    // Capturing starts after the bind, so the single message can come only from releasing a
    // texture that is still active.
    ReportCapture reports;
    texture->Release();
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_FALSE(texture->IsCreated());
    RenderSurface* bound = nullptr;
    RenderSurface* backColor = nullptr;
    device->GetActiveColorSurface(&bound, 0);
    device->GetBackBufferColorSurface(&backColor);
    EXPECT_EQ(bound, backColor);
}

TEST_F(RenderTextureTest, BindingACreatedTextureAllocatesNothing)
{
    // The fixture's device adds every call to a list, whose growth would show up as allocations. A
    // plain null device takes its place on this thread for the measurement.
    GraphicsDevice* quiet = CreateNullGraphicsDevice();
    SetThreadGraphicsDevice(quiet);
    RenderTexture* first = Make(32, 32);
    RenderTexture* second = Make(32, 32);
    // The first bind of each texture creates its surfaces, so both are bound once before the
    // baseline is taken.
    RenderTexture::SetActive(first, 0, -1, 0, 0);
    RenderTexture::SetActive(second, 0, -1, 0, 0);
    // Adds up the live allocations of each listed allocator, so growth in one of them shows
    // whichever label it was made under.
    const auto liveAllocations = [] {
        size_t count = 0;
        const MemoryManager& manager = MemoryManager::Get();
        for (int32_t index = 0; index < manager.ListedAllocatorCount(); ++index)
            count += manager.ListedAllocator(index)->GetAllocationCount();
        return count;
    };
    const size_t before = liveAllocations();
    for (int32_t index = 0; index < 1000; ++index)
        RenderTexture::SetActive(index % 2 == 0 ? first : second, 0, -1, 0, 0);
    EXPECT_EQ(liveAllocations(), before);
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    // The surfaces belong to the temporary device, so they are released while it is still current.
    // Only then is it detached from the thread and destroyed; the fixture later destroys the two
    // objects without surfaces.
    first->Release();
    second->Release();
    SetThreadGraphicsDevice(nullptr);
    DestroyGraphicsDevice(quiet);
}

TEST_F(RenderTextureTest, TheStoredFormGivesBackEveryFieldInBothByteOrders)
{
    // The values differ from the defaults, and width differs from height, so a field that is
    // skipped or swapped with its neighbour is noticed.
    RenderTexture* source = Make(48, 80);
    source->SetName("target");
    source->SetAntiAliasing(4);
    source->SetDepthFormat(1);
    source->SetColorFormat(2);
    source->SetMipMap(true);
    source->SetAutoGenerateMips(false);
    // Set on the field, because SetSRGB would refuse it in gamma colour space.
    source->sRGBWanted = 1;
    source->GetSettings().filterMode = 2;
    source->GetSettings().anisoLevel = 5;

    BoundWriter writer;
    source->TransferWrite(writer.transfer);
    const std::vector<uint8_t> little = writer.Complete();
    // The name (count and 6 bytes, aligned to 12), five words, three bytes aligned to 4, four
    // settings words.
    ASSERT_EQ(little.size(), 12u + 20 + 4 + 16);
    // The swapped input is derived from the native bytes, not from a second writer, so the reader
    // is checked against an independent layout. Bytes 4 to 11 (name and padding) and 32 to 35
    // (three flags and padding) stay as they are, since single bytes have no order.
    std::vector<uint8_t> big = little;
    const auto swapWord = [&](size_t at) { std::reverse(big.begin() + long(at), big.begin() + long(at) + 4); };
    swapWord(0);
    // The five words are at 12, 16, 20, 24 and 28; the settings words in the next loop are at 36,
    // 40, 44 and 48, which ends the 52 bytes.
    for (size_t at = 12; at < 32; at += 4)
        swapWord(at);
    for (size_t at = 36; at < 52; at += 4)
        swapWord(at);

    // Shared by the three ways of reading, so all of them are held to the same result.
    const auto expectFields = [](const RenderTexture& read) {
        EXPECT_STREQ(read.GetName(), "target");
        EXPECT_EQ(read.GetWidth(), 48);
        EXPECT_EQ(read.GetHeight(), 80);
        EXPECT_EQ(read.antiAliasing, 4);
        EXPECT_EQ(read.depthFormat, 1);
        EXPECT_EQ(read.colorFormat, 2);
        EXPECT_EQ(read.mipMap, 1);
        EXPECT_EQ(read.autoGenerateMips, 0);
        EXPECT_EQ(read.sRGBWanted, 1);
        EXPECT_EQ(read.GetSettings().filterMode, 2);
        EXPECT_EQ(read.GetSettings().anisoLevel, 5);
    };
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        // A new object for each pass, with 256 x 256 and default settings, so no value can be left
        // over from the pass before.
        RenderTexture* read = Make();
        BoundReader reader(swapped ? big : little);
        if (swapped)
            read->TransferReadSwapped(reader.transfer);
        else
            read->TransferRead(reader.transfer);
        // The reader must also consume the alignment padding; stopping early or late would put
        // whatever follows in a stream out of step.
        EXPECT_EQ(reader.End(), little.size());
        expectFields(*read);
    }
    // The by-name form finds fields by their names and not by position, so it checks the names
    // that the byte streams never contain.
    StoredForm form;
    StoreObject(form, *source);
    RenderTexture* named = Make();
    BoundByName context(form);
    named->TransferByName(context.transfer);
    expectFields(*named);
}

}  // namespace
