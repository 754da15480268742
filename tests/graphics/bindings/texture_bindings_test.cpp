// The texture calls on the fake runtime: temporary render textures by depth bits and
// anti-aliasing, the global limits, pixel arrays sized by the format's block edge and by the
// mip level, JPEG quality clamped, an atlas that leaves out an unreadable texture, refused
// constructions, image bytes that do not decode, and the render texture's description, buffers
// and active target.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "graphics/bindings/script_graphics_targets.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/cubemap.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "graphics/texture/sparse_texture.h"
#include "graphics/texture/texture2d.h"
#include "math/color.h"
#include "math/rect.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/graphics/bindings/graphics_bindings_fixture.h"

namespace {

// The tests drive the texture, render texture, cubemap and sparse texture calls by their full
// script names on the fake runtime and compare the answers with the native objects behind the
// wrappers. The fixture changes process-wide state before a test (capabilities, real device, mip
// and anisotropic limits, byte class, temporary pool) and puts it back afterwards. Wrappers made
// through NewWrapper are remembered so that TearDown can destroy their native objects. A refused
// call may raise a script exception or only report an error, so the two are checked separately.
#define TEXTURE "Engine.Core.Texture::"
// The prefixes are macros rather than constants so that adjacent string literals join at compile
// time: TEXTURE2D "Create" becomes "Engine.Core.Texture2D::Create".
#define TEXTURE2D "Engine.Core.Texture2D::"
#define RENDER_TEXTURE "Engine.Core.RenderTexture::"

constexpr int32_t RGBA32 = 4;
// DXT1 stores blocks of 4 x 4 pixels, which is what the mip level test relies on.
constexpr int32_t DXT1 = 10;

// What SetUp changes is global to the process, so a saved field needs its counterpart in TearDown.
// A test that touches another global has to add the same pair, or later tests see the change.
class TextureBindingsTest : public GraphicsBindingsTest {
protected:
    void SetUp() override
    {
        GraphicsBindingsTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here, before device, core and fake are used.
        if (HasFatalFailure())
            return;
        // A copy, not a reference: the live capabilities are written to later, as the sparse
        // texture test does with supportsSparseTextures.
        savedCaps = GetGraphicsCaps();
        formerReal = GetRealGraphicsDevice();
        // The cast is unchecked and holds only while the base fixture makes its device a
        // RecordingGraphicsDevice.
        recording = static_cast<RecordingGraphicsDevice*>(device);
        recording->ReportCapabilities();
        SetRealGraphicsDevice(device);
        savedMipLimit = Texture::GetGlobalMipLimit();
        savedAnisoMode = Texture::GetAnisotropicFilteringMode();
        Texture::GetAnisotropicLimits(savedAnisoMinimum, savedAnisoMaximum);
        // Encodings answer arrays of the runtime's byte class.
        formerByteClass = core->CommonClasses().ClassWordRef(ByteClassWord);
        core->CommonClasses().ClassWordRef(ByteClassWord) = fake.CoreClass("Byte");
        // The pool may already exist. Only one made here is destroyed in TearDown, so a pool owned
        // elsewhere outlives the test.
        createdPool = RenderTexturePool::Get() == nullptr;
        if (createdPool)
            RenderTexturePool::CreateGlobal();
        texture2DClass = EngineClass("Texture2D", engineObject);
        cubemapClass = EngineClass("Cubemap", engineObject);
        sparseClass = EngineClass("SparseTexture", engineObject);
        renderTextureClass = EngineClass("RenderTexture", engineObject);
        // Comes last so that the index is built with the four classes above in place.
        core->RebuildNativeClassIndex();
    }
    void TearDown() override
    {
        // The active target is reset first, so that no render texture is current while the loop
        // below destroys it.
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        for (ScriptObjectPtr wrapper : wrappers) {
            // Null for a wrapper whose construction was refused, which leaves nothing to destroy.
            if (NativeObject* native = ScriptWrapper::NativeObjectOf(wrapper))
                NativeObject::Destroy(native);
        }
        // Temporary textures are not recorded in wrappers, so the pool has to drop them. This
        // happens for a pool that existed before the test as well.
        if (RenderTexturePool* pool = RenderTexturePool::Get())
            pool->DestroyAll();
        if (createdPool)
            RenderTexturePool::DestroyGlobal();
        Texture::SetGlobalMipLimit(savedMipLimit, false);
        Texture::SetAnisotropicLimits(savedAnisoMinimum, savedAnisoMaximum);
        Texture::SetAnisotropicFilteringMode(savedAnisoMode);
        SetRealGraphicsDevice(formerReal);
        // The real device slot goes back to what it held before SetUp, while the thread's slot is
        // set to the fixture's device, so the base TearDown finds that one current.
        SetThreadGraphicsDevice(device);
        GetGraphicsCaps() = savedCaps;
        // TearDown also runs after a SetUp that stopped early, when core may not exist.
        if (core != nullptr)
            core->CommonClasses().ClassWordRef(ByteClassWord) = formerByteClass;
        GraphicsBindingsTest::TearDown();
    }

    // The wrapper has no native object yet; a script constructor call such as Create binds one.
    // Wrappers that will own a native object should come from here, since TearDown destroys only
    // what this list holds.
    ScriptObjectPtr NewWrapper(ScriptClassPtr klass)
    {
        ScriptObjectPtr wrapper = fake.NewObject(klass);
        wrappers.push_back(wrapper);
        return wrapper;
    }
    // A texture made through the script constructor, every pixel's bytes (i, i + 1, i + 2, 255).
    ScriptObjectPtr MakeTexture2D(int32_t width, int32_t height, int32_t format = RGBA32, bool mipmap = false)
    {
        ScriptObjectPtr wrapper = NewWrapper(texture2DClass);
        Call<void>(TEXTURE2D "Create", wrapper, width, height, format, int32_t(mipmap), int32_t(0), intptr_t(0));
        EXPECT_EQ(Raised(), "");
        Texture2D* texture = Binding::ObjectOrNull<Texture2D>(wrapper);
        // Only RGBA32 is filled, because the pixels are written as four bytes each; a compressed
        // texture keeps what Create left in it. A null texture means a refused construction, which
        // the check above has already marked as a failure without stopping the test.
        if (texture != nullptr && format == RGBA32) {
            std::vector<ColorRGBA32> pixels(size_t(width) * size_t(height));
            // The index is cut to a byte, so the pattern repeats after 256 pixels. Pixel 9 becomes
            // (9, 10, 11, 255) and pixel 255 becomes (255, 0, 1, 255).
            for (size_t index = 0; index < pixels.size(); ++index)
                pixels[index] = ColorRGBA32(uint8_t(index), uint8_t(index + 1), uint8_t(index + 2), 255);
            texture->SetPixels32(0, pixels.data(), int32_t(pixels.size()));
        }
        return wrapper;
    }
    // Dereferences without a check, so the wrapper must already be known to hold a live texture.
    static Texture2D& Native2D(ScriptObjectPtr wrapper) { return *Binding::ObjectOrNull<Texture2D>(wrapper); }
    // Sets the size but makes no surfaces. That is left to Create or to a request for a buffer, so
    // a test can still change the description of the texture it gets.
    ScriptObjectPtr MakeRenderTexture(int32_t width, int32_t height)
    {
        ScriptObjectPtr wrapper = NewWrapper(renderTextureClass);
        Call<void>(RENDER_TEXTURE "CreateFromScript", wrapper);
        Call<void>(RENDER_TEXTURE "SetWidth", wrapper, width);
        Call<void>(RENDER_TEXTURE "SetHeight", wrapper, height);
        return wrapper;
    }
    static RenderTexture& NativeRender(ScriptObjectPtr wrapper) { return *Binding::ObjectOrNull<RenderTexture>(wrapper); }
    // Copies the elements out, so that results can be compared with plain vectors.
    std::vector<uint8_t> Bytes(ScriptArrayPtr array) { return Elements<uint8_t>(array, ScriptArray::Length(array)); }

    RecordingGraphicsDevice* recording = nullptr;
    GraphicsDevice* formerReal = nullptr;
    GraphicsCaps savedCaps;
    int32_t savedMipLimit = 0;
    int32_t savedAnisoMode = 0;
    int32_t savedAnisoMinimum = 0;
    int32_t savedAnisoMaximum = 0;
    bool createdPool = false;
    static constexpr int32_t ByteClassWord = 5;
    ScriptClassPtr formerByteClass = nullptr;
    ScriptClassPtr texture2DClass = nullptr;
    ScriptClassPtr cubemapClass = nullptr;
    ScriptClassPtr sparseClass = nullptr;
    ScriptClassPtr renderTextureClass = nullptr;
    std::vector<ScriptObjectPtr> wrappers;
};

TEST_F(TextureBindingsTest, TemporaryTexturesTakeTheDepthFormatOfTheirBitsAndRefuseOddAntiAliasing)
{
    // The pairs sit at the edges of the ranges: 0 and -8 give format 0, 1 and 16 give 1, 17 and 24
    // give 2. A bit count is therefore rounded up to a format and need not match one exactly.
    const struct {
        int32_t bits;
        int32_t format;
    } cases[] = {{16, 1}, {24, 2}, {0, 0}, {-8, 0}, {1, 1}, {17, 2}};
    for (const auto& entry : cases) {
        ScriptObjectPtr temporary = Call<ScriptObjectPtr>(RENDER_TEXTURE "GetTemporary", int32_t(64), int32_t(32),
                                                          entry.bits, int32_t(0), int32_t(0), int32_t(1));
        RenderTexture* texture = Binding::ObjectOrNull<RenderTexture>(temporary);
        ASSERT_NE(texture, nullptr) << entry.bits;
        EXPECT_EQ(texture->depthFormat, entry.format) << entry.bits;
        // What was asked for is not what reads back: 17 and 24 bits both land on format 2 and so
        // answer the same depth.
        EXPECT_EQ(Call<int32_t>(RENDER_TEXTURE "GetDepth", temporary), RenderTextureDepth::BitsOfFormat(entry.format))
            << "the depth bits read back as the format's";
        Call<void>(RENDER_TEXTURE "ReleaseTemporary", temporary);
    }
    // An anti-aliasing of 3 is refused by a null result alone. Releasing a null texture is quiet
    // too, and the check for a raised exception at the end covers both calls.
    EXPECT_EQ(Call<ScriptObjectPtr>(RENDER_TEXTURE "GetTemporary", int32_t(64), int32_t(32), int32_t(24), int32_t(0),
                                    int32_t(0), int32_t(3)),
              nullptr);
    Call<void>(RENDER_TEXTURE "ReleaseTemporary", ScriptObjectPtr{nullptr});
    EXPECT_EQ(Raised(), "");
}

TEST_F(TextureBindingsTest, GlobalLimitsStandInForMinusOneAndAnUnchangedMipLimitUploadsNothing)
{
    // Definite limits come first, so that the -1 call has something to change. Without them, a
    // call that ignored -1 could pass if the limits already stood at 9 and 16.
    Call<void>(TEXTURE "SetGlobalAnisotropicFilteringLimits", int32_t(2), int32_t(4));
    Call<void>(TEXTURE "SetGlobalAnisotropicFilteringLimits", int32_t(-1), int32_t(-1));
    int32_t minimum = 0;
    int32_t maximum = 0;
    Texture::GetAnisotropicLimits(minimum, maximum);
    // Each -1 stands for a default of its own, 9 for the minimum and 16 for the maximum. It does
    // not mean "leave as it is", which would read back 2 and 4.
    EXPECT_EQ(minimum, 9);
    EXPECT_EQ(maximum, 16);

    ScriptObjectPtr wrapper = MakeTexture2D(16, 16, RGBA32, true);
    Texture2D& texture = Native2D(wrapper);
    texture.UploadTexture();
    const int32_t limit = Call<int32_t>(TEXTURE "GetMasterTextureLimit");
    // Counted after the explicit upload above, so that calls past this point come from
    // SetMasterTextureLimit alone.
    const size_t before = recording->calls.size();
    Call<void>(TEXTURE "SetMasterTextureLimit", limit);
    EXPECT_EQ(recording->calls.size(), before) << recording->Trace(before);
    // One more than the current limit differs from it whatever it was, so this call cannot be
    // taken for an unchanged one.
    Call<void>(TEXTURE "SetMasterTextureLimit", limit + 1);
    EXPECT_EQ(Call<int32_t>(TEXTURE "GetMasterTextureLimit"), limit + 1);
    EXPECT_GT(recording->calls.size(), before) << "a new limit uploads the mipmapped texture again";
}

TEST_F(TextureBindingsTest, PixelArraysFollowTheMipLevelAndNeverHoldFewerRowsThanABlock)
{
    ScriptObjectPtr compressed = MakeTexture2D(8, 8, DXT1, true);
    ASSERT_NE(Binding::ObjectOrNull<Texture2D>(compressed), nullptr);
    ASSERT_EQ(Call<int32_t>(TEXTURE "GetMipMapCount", compressed), 4);
    // The sides halve from 8 to 4, 2 and 1, which gives 64, 16, 4 and 1 pixels. A block covers 4 x
    // 4, so the last two levels are sized up to a whole block of 16.
    const uint32_t expected[] = {64, 16, 16, 16};
    for (int32_t mip = 0; mip < 4; ++mip) {
        ScriptArrayPtr pixels = Call<ScriptArrayPtr>(TEXTURE2D "GetPixels32", compressed, mip);
        EXPECT_EQ(ScriptArray::Length(pixels), expected[mip]) << "mip " << mip;
    }
    EXPECT_EQ(Raised(), "");

    ScriptObjectPtr plain = MakeTexture2D(8, 4);
    reports.Clear();
    // The plain texture has one level, so -1 and 1 lie just outside the valid range on either
    // side. Each of them gives one error from the read and one from the write, four in all.
    for (int32_t mip : {-1, 1}) {
        EXPECT_EQ(Call<ScriptArrayPtr>(TEXTURE2D "GetPixels32", plain, mip), nullptr) << mip;
        Call<void>(TEXTURE2D "SetAllPixels32", plain, Array<ColorRGBA32>(color32Class, {}), mip);
    }
    EXPECT_EQ(ReportsOfMode(ReportMode::Error), 4u);
    EXPECT_NE(reports.Reports()[0].text.find("1 mip levels"), std::string::npos) << reports.Reports()[0].text;
    ScriptArrayPtr all = Call<ScriptArrayPtr>(TEXTURE2D "GetPixels32", plain, int32_t(0));
    ASSERT_EQ(ScriptArray::Length(all), 32u);
    // In rows of 8, pixel 9 is the second one of the second row. MakeTexture2D gave it a green of
    // 9 + 1, so a shifted or reordered copy would show here.
    EXPECT_EQ(Elements<ColorRGBA32>(all, 32)[9].g, 10);
}

TEST_F(TextureBindingsTest, RegionsLongerThanTheirArraysRaiseBeforeAnythingIsWritten)
{
    ScriptObjectPtr wrapper = MakeTexture2D(4, 4);
    const std::vector<ColorRGBA32> three(3, ColorRGBA32(9, 9, 9, 9));
    // A block of 2 x 2 needs four pixels and the array has three.
    Call<void>(TEXTURE2D "SetPixels32", wrapper, int32_t(0), int32_t(0), int32_t(2), int32_t(2),
               Array<ColorRGBA32>(color32Class, three), int32_t(0));
    const std::string raised = Raised();
    EXPECT_NE(raised.find("ArgumentException"), std::string::npos) << raised;
    EXPECT_NE(raised.find("3 elements"), std::string::npos) << raised;
    EXPECT_NE(raised.find("needs 4"), std::string::npos) << raised;
    // Pixel 0 was filled with a red of 0 and a write would have left 9 there, so an exact zero
    // shows that the length is checked before the first pixel is copied.
    EXPECT_EQ(Native2D(wrapper).GetPixel(0, 0, 0).r, 0.0f) << "nothing written";

    reports.Clear();
    // A negative width takes another path than a short array: the call reports one error and
    // raises nothing.
    Call<void>(TEXTURE2D "SetPixels32", wrapper, int32_t(0), int32_t(0), int32_t(-2), int32_t(2),
               Array<ColorRGBA32>(color32Class, three), int32_t(0));
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u) << "a negative block is reported";

    ScriptObjectPtr cube = NewWrapper(cubemapClass);
    Call<void>("Engine.Core.Cubemap::Create", cube, int32_t(4), RGBA32, int32_t(0));
    ASSERT_EQ(Raised(), "");
    // A face of 4 x 4 holds 16 pixels, so the array is one short.
    const std::vector<ColorRGBAf> fifteen(15, ColorRGBAf(1, 1, 1, 1));
    Call<void>("Engine.Core.Cubemap::SetPixels", cube, Array<ColorRGBAf>(colorClass, fifteen), int32_t(2), int32_t(0));
    EXPECT_EQ(RaisedKind(), "ArgumentException");
}

TEST_F(TextureBindingsTest, UnreadableTexturesRaiseTheEngineExceptionNamingThem)
{
    ScriptObjectPtr wrapper = MakeTexture2D(4, 4);
    Native2D(wrapper).SetName("Locked");
    Native2D(wrapper).SetReadable(false);
    ColorRGBAf colour;
    Call<void>(TEXTURE2D "GetPixel", wrapper, int32_t(0), int32_t(0), &colour);
    const std::string raised = Raised();
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix and leaves the rest of the message free.
    EXPECT_EQ(raised.rfind("EngineException: Texture 'Locked' is not readable", 0), 0u) << raised;
    EXPECT_EQ(Call<ScriptArrayPtr>(TEXTURE2D "EncodeToPNG", wrapper), nullptr);
    EXPECT_EQ(RaisedKind(), "EngineException");
    // With the native object gone there is no texture to name, so the failure is a
    // NullReferenceException and not the engine's own.
    Call<void>(TEXTURE2D "GetPixel", DeadWrapper(texture2DClass), int32_t(0), int32_t(0), &colour);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

TEST_F(TextureBindingsTest, JpegQualityIsClampedAndEncodingsMatchTheTexturesOwn)
{
    ScriptObjectPtr wrapper = MakeTexture2D(16, 8);
    Texture2D& texture = Native2D(wrapper);
    // Quality is held to the range 0 to 100: 150 is used as 100, -5 as 0, and 40 passes unchanged.
    const struct {
        int32_t asked;
        int32_t used;
    } cases[] = {{150, 100}, {-5, 0}, {40, 40}};
    for (const auto& entry : cases) {
        DynamicArray<uint8_t> expected(Label68);
        // The expected bytes come from the texture's own encoder at the clamped quality. The test
        // thus pins down the clamping and the copy into a script array, not the details of the
        // JPEG format.
        ASSERT_TRUE(texture.EncodeToJPG(expected, entry.used));
        ScriptArrayPtr encoded = Call<ScriptArrayPtr>(TEXTURE2D "EncodeToJPG", wrapper, entry.asked);
        ASSERT_NE(encoded, nullptr);
        EXPECT_EQ(Bytes(encoded), std::vector<uint8_t>(expected.Data(), expected.Data() + expected.Size()))
            << entry.asked;
    }
    DynamicArray<uint8_t> png(Label68);
    ASSERT_TRUE(texture.EncodeToPNG(png));
    EXPECT_EQ(Bytes(Call<ScriptArrayPtr>(TEXTURE2D "EncodeToPNG", wrapper)),
              std::vector<uint8_t>(png.Data(), png.Data() + png.Size()));
}

TEST_F(TextureBindingsTest, ImageBytesThatDoNotDecodeLeaveTheTextureAsItWas)
{
    ScriptObjectPtr source = MakeTexture2D(8, 2);
    // Encoding a texture here gives bytes that are known to decode, so the first half of them is
    // known to be a cut-off image.
    const std::vector<uint8_t> png = Bytes(Call<ScriptArrayPtr>(TEXTURE2D "EncodeToPNG", source));
    ASSERT_GT(png.size(), 16u);
    ScriptClassPtr byteClass = fake.CoreClass("Byte");

    ScriptObjectPtr target = MakeTexture2D(4, 4);
    // Blue is index + 2 in this fill, so it is nonzero in all sixteen pixels and a texture cleared
    // by a failed load could not pass.
    const ColorRGBAf before = Native2D(target).GetPixel(0, 3, 3);
    // The cases run from no bytes at all, through a PNG cut in half, to a few bytes that only
    // begin like an image.
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2),
        {0x89, 'P', 'N', 'G', 1, 2, 3},
        {0xFF, 0xD8, 0xFF, 0x00},
        {'G', 'I', 'F', '8', '9', 'a'},
    };
    for (size_t index = 0; index < bad.size(); ++index) {
        // Cleared in each round, so that every refusal has to report exactly one error of its own.
        reports.Clear();
        EXPECT_FALSE(Call<bool>(TEXTURE2D "LoadImage", target, Array<uint8_t>(byteClass, bad[index]), int32_t(0)))
            << index;
        EXPECT_EQ(Native2D(target).GetDataWidth(), 4) << index;
        EXPECT_EQ(Native2D(target).GetDataHeight(), 4) << index;
        EXPECT_EQ(Native2D(target).GetPixel(0, 3, 3).b, before.b) << index;
        EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u) << index;
    }
    // The target still works after the failures: the same call with whole bytes takes the size of
    // the image, from 4 x 4 to 8 x 2. The last argument gives up readability, so a pixel check
    // after this would raise.
    EXPECT_TRUE(Call<bool>(TEXTURE2D "LoadImage", target, Array<uint8_t>(byteClass, png), int32_t(1)));
    EXPECT_EQ(Native2D(target).GetDataWidth(), 8);
    EXPECT_EQ(Native2D(target).GetDataHeight(), 2);
    EXPECT_FALSE(Native2D(target).IsReadable()) << "marked non-readable as asked";
    EXPECT_EQ(Raised(), "");
}

TEST_F(TextureBindingsTest, AnAtlasLeavesOutAnUnreadableTextureAndPacksTheOthers)
{
    ScriptObjectPtr atlas = MakeTexture2D(4, 4);
    ScriptObjectPtr first = MakeTexture2D(8, 8);
    ScriptObjectPtr locked = MakeTexture2D(8, 8);
    ScriptObjectPtr last = MakeTexture2D(4, 8);
    Native2D(locked).SetReadable(false);
    ScriptObjectPtr parts[] = {first, locked, last};
    // An array of references: its elements are pointer-sized and are stored through SetRef.
    ScriptArrayPtr textures = ScriptArray::New(texture2DClass, sizeof(void*), 3);
    for (uintptr_t index = 0; index < 3; ++index)
        ScriptArray::SetRef(textures, index, parts[index]);
    reports.Clear();
    ScriptArrayPtr rectangles =
        Call<ScriptArrayPtr>(TEXTURE2D "PackTextures", atlas, textures, int32_t(0), int32_t(64), int32_t(0));
    ASSERT_NE(rectangles, nullptr);
    // There is one rectangle per input, in input order. The locked texture keeps its entry with a
    // width of 0, so the index of the last one does not shift.
    ASSERT_EQ(ScriptArray::Length(rectangles), 3u);
    const std::vector<Rectf> placed = Elements<Rectf>(rectangles, 3);
    EXPECT_GT(placed[0].width, 0.0f);
    EXPECT_EQ(placed[1].width, 0.0f) << "left out as a null texture";
    EXPECT_GT(placed[2].width, 0.0f);
    EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u);
}

TEST_F(TextureBindingsTest, CubemapMipsPastTheSizeReadOnePixel)
{
    ScriptObjectPtr cube = NewWrapper(cubemapClass);
    Call<void>("Engine.Core.Cubemap::Create", cube, int32_t(4), RGBA32, int32_t(1));
    ASSERT_EQ(Raised(), "");
    // Sides of 4, 2 and 1 give 16, 4 and 1 pixels. Levels 3 and 4 lie past the last one and still
    // answer a single pixel, where a 2D texture's GetPixels32 reports an error and returns null.
    const uint32_t expected[] = {16, 4, 1, 1, 1};
    for (int32_t mip = 0; mip < 5; ++mip)
        EXPECT_EQ(ScriptArray::Length(Call<ScriptArrayPtr>("Engine.Core.Cubemap::GetPixels", cube, int32_t(5), mip)),
                  expected[mip])
            << mip;
    // Level 40 is more than the width of an int32_t, where a plain shift of the side would be
    // undefined. It must still answer one pixel.
    EXPECT_EQ(ScriptArray::Length(Call<ScriptArrayPtr>("Engine.Core.Cubemap::GetPixels", cube, int32_t(0), int32_t(40))),
              1u);
}

TEST_F(TextureBindingsTest, RefusedConstructionsRaiseAndLeaveTheWrapperUnbound)
{
    // Switched on so that a refusal comes from the size and not from missing support. TearDown
    // restores the capabilities.
    GetGraphicsCaps().supportsSparseTextures = 1;
    // One width below and one above what is accepted; the 256 used further down passes with the
    // same other arguments.
    for (int32_t width : {0, 16385}) {
        ScriptObjectPtr sparse = NewWrapper(sparseClass);
        Call<void>("Engine.Core.SparseTexture::Create", sparse, width, int32_t(64), RGBA32, int32_t(1), int32_t(0));
        EXPECT_EQ(RaisedKind(), "EngineException") << width;
        EXPECT_EQ(ScriptWrapper::NativeObjectOf(sparse), nullptr) << width;
    }
    ScriptObjectPtr sparse = NewWrapper(sparseClass);
    Call<void>("Engine.Core.SparseTexture::Create", sparse, int32_t(256), int32_t(64), RGBA32, int32_t(1), int32_t(0));
    EXPECT_EQ(Raised(), "");
    EXPECT_NE(Binding::ObjectOrNull<SparseTexture>(sparse), nullptr);

    ScriptObjectPtr huge = NewWrapper(texture2DClass);
    // Called directly and not through MakeTexture2D, which expects that nothing is raised.
    Call<void>(TEXTURE2D "Create", huge, int32_t(20000), int32_t(4), RGBA32, int32_t(0), int32_t(0), intptr_t(0));
    EXPECT_EQ(Raised(), "EngineException: Creating the 2D texture failed");
    EXPECT_EQ(ScriptWrapper::NativeObjectOf(huge), nullptr);
}

TEST_F(TextureBindingsTest, RenderTextureDescriptionIsKeptOnceCreated)
{
    ScriptObjectPtr wrapper = MakeRenderTexture(0, 0);
    // Zero counts as a power of two, as it does in the usual test n & (n - 1) == 0.
    EXPECT_TRUE(Call<bool>(RENDER_TEXTURE "IsPowerOfTwo", wrapper)) << "a 0 x 0 description";
    Call<void>(RENDER_TEXTURE "SetIsVolume", wrapper, int32_t(1));
    EXPECT_EQ(Call<int32_t>(RENDER_TEXTURE "GetDimension", wrapper), 3);
    Call<void>(RENDER_TEXTURE "SetIsCubemap", wrapper, int32_t(0));
    EXPECT_EQ(Call<int32_t>(RENDER_TEXTURE "GetDimension", wrapper), 2) << "false sets 2 even from a volume";

    Call<void>(RENDER_TEXTURE "SetWidth", wrapper, int32_t(32));
    Call<void>(RENDER_TEXTURE "SetHeight", wrapper, int32_t(16));
    ASSERT_TRUE(Call<bool>(RENDER_TEXTURE "Create", wrapper));
    RenderTexture& texture = NativeRender(wrapper);
    // The fields are put in one list, so that a single comparison covers the whole description.
    const auto description = [](const RenderTexture& of) {
        return std::vector<int32_t>{of.width,       of.height,   of.sRGBWanted,  of.depthFormat,
                                    of.colorFormat, of.mipMap,   of.autoGenerateMips, of.dimension,
                                    of.volumeDepth, of.antiAliasing, of.extendedUsage};
    };
    const std::vector<int32_t> before = description(texture);
    // A value has to differ from the current one to be refused, such as a width of 64 against 32.
    // A setter that changes nothing has nothing to report, as the sRGB case below shows.
    const struct {
        const char* setter;
        int32_t value;
    } setters[] = {{RENDER_TEXTURE "SetWidth", 64},         {RENDER_TEXTURE "SetHeight", 64},
                   {RENDER_TEXTURE "SetDepthFormat", 0},
                   {RENDER_TEXTURE "SetColorFormat", 2},    {RENDER_TEXTURE "SetUseMipMap", 1},
                   {RENDER_TEXTURE "SetAutoGenerateMips", 0}, {RENDER_TEXTURE "SetDimension", 4},
                   {RENDER_TEXTURE "SetIsCubemap", 1},      {RENDER_TEXTURE "SetIsVolume", 1},
                   {RENDER_TEXTURE "SetVolumeDepth", 4},    {RENDER_TEXTURE "SetAntiAliasing", 2},
                   {RENDER_TEXTURE "SetEnableRandomWrite", 1}};
    for (const auto& entry : setters) {
        reports.Clear();
        Call<void>(entry.setter, wrapper, entry.value);
        EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u) << entry.setter;
    }
    // Outside linear colour space sRGB is never granted, so the request changes nothing to refuse.
    Call<void>(RENDER_TEXTURE "SetSRGB", wrapper, int32_t(1));
    // Catches a setter that reports its error but stores the value all the same.
    EXPECT_EQ(description(texture), before);
    EXPECT_EQ(Raised(), "");
}

TEST_F(TextureBindingsTest, BuffersMakeTheSurfacesAndANullTargetIsTheScreen)
{
    ScriptObjectPtr wrapper = MakeRenderTexture(32, 32);
    ASSERT_FALSE(Call<bool>(RENDER_TEXTURE "IsCreated", wrapper));
    ScriptGraphics::RenderBufferValue color;
    Call<void>(RENDER_TEXTURE "GetColorBuffer", wrapper, &color);
    EXPECT_TRUE(Call<bool>(RENDER_TEXTURE "IsCreated", wrapper)) << "asking for a buffer creates the texture";
    EXPECT_EQ(color.renderTextureId, NativeRender(wrapper).GetInstanceId());
    EXPECT_EQ(color.surfaceKind, RenderSurfaceKind::Color);
    ScriptGraphics::RenderBufferValue depth;
    // A null wrapper stands for the screen here and raises nothing. The buffer then carries id 0
    // in place of a texture's instance id.
    Call<void>(RENDER_TEXTURE "GetDepthBuffer", ScriptObjectPtr{nullptr}, &depth);
    EXPECT_EQ(depth.renderTextureId, 0);
    EXPECT_EQ(depth.surfaceKind, RenderSurfaceKind::Depth);

    Call<void>(RENDER_TEXTURE "SetActive", wrapper);
    // The very wrapper that was set comes back, not a second one for the same texture.
    EXPECT_EQ(Call<ScriptObjectPtr>(RENDER_TEXTURE "GetActive"), wrapper);
    Call<void>(RENDER_TEXTURE "SetActive", ScriptObjectPtr{nullptr});
    EXPECT_EQ(Call<ScriptObjectPtr>(RENDER_TEXTURE "GetActive"), nullptr);
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr) << "the back buffer is current";

    // Released only after the target went back to the screen, so the texture is not current when
    // it loses its surfaces.
    Call<void>(RENDER_TEXTURE "Release", wrapper);
    EXPECT_FALSE(Call<bool>(RENDER_TEXTURE "IsCreated", wrapper));
    // Without a texture the question is about the back buffer. Its depth format must be above 1,
    // so format 2 counts as having stencil while 0 and 1 do not.
    EXPECT_EQ(Call<bool>(RENDER_TEXTURE "SupportsStencil", ScriptObjectPtr{nullptr}),
              GetGraphicsCaps().renderTextures.backBufferDepthFormat > 1);
    EXPECT_EQ(Raised(), "");
}

}  // namespace

TEST_F(TextureBindingsTest, AnExternalTextureIsTheDevicesToAdoptAndThisOneRefusesIt)
{
    ScriptObjectPtr wrapper = MakeTexture2D(4, 4);
    const uint32_t id = Native2D(wrapper).GetTextureId();
    const intptr_t before = Call<intptr_t>(TEXTURE "GetNativeTexturePtr", wrapper);
    reports.Clear();
    // Marks the place in the record, so that the trace below holds only the calls made by the
    // loop.
    const size_t from = recording->calls.size();
    // Every name, a negative one too, goes to the device for the texture's own id.
    for (intptr_t name : {intptr_t(77), intptr_t(-1)}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Call<intptr_t>(TEXTURE "UpdateExternalTexture", wrapper, name), 0);
        EXPECT_EQ(Raised(), "");
    }
    const std::string ids = std::to_string(id);
    // The name reaches the device as an unsigned word, so -1 is traced as UINTPTR_MAX and is not
    // filtered out on the way.
    EXPECT_EQ(recording->Trace(from), "237 AdoptExternalTexture(" + ids + ", 77)\n237 AdoptExternalTexture(" + ids +
                                          ", " + std::to_string(UINTPTR_MAX) + ")\n");
    EXPECT_EQ(ReportsOfMode(ReportMode::Error), 2u);
    // The device's refusal, seen as a 0 result and one error per name, leaves the old native
    // pointer in place.
    EXPECT_EQ(Call<intptr_t>(TEXTURE "GetNativeTexturePtr", wrapper), before);

    // A destroyed texture raises before the device is asked.
    Call<intptr_t>(TEXTURE "UpdateExternalTexture", DeadWrapper(texture2DClass), intptr_t(77));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    // This counts over the whole record, so it is still the two calls of the loop; the destroyed
    // texture added none.
    EXPECT_EQ(recording->CountOf(237), 2u);
}

TEST_F(TextureBindingsTest, AnExpectedRestoreMarksEverySurfaceTheTextureHasAndNothingBeforeItHasAny)
{
    ScriptObjectPtr wrapper = MakeRenderTexture(32, 32);
    size_t from = recording->calls.size();
    Call<void>(RENDER_TEXTURE "MarkRestoreExpected", wrapper);
    EXPECT_EQ(recording->CountOf(233), 0u) << "a texture never created has no surfaces";
    EXPECT_FALSE(Call<bool>(RENDER_TEXTURE "IsCreated", wrapper)) << "and is not created for it";

    for (int32_t antiAliasing : {1, 2}) {
        SCOPED_TRACE(antiAliasing);
        // A new texture for each round, with anti-aliasing set before Create, because a created
        // texture refuses to change its description.
        ScriptObjectPtr created = MakeRenderTexture(32, 32);
        Call<void>(RENDER_TEXTURE "SetAntiAliasing", created, antiAliasing);
        ASSERT_TRUE(Call<bool>(RENDER_TEXTURE "Create", created));
        const RenderTexture& texture = NativeRender(created);
        std::vector<const void*> expected;
        // Which surfaces exist depends on the texture, so missing ones are skipped. The order of
        // this list is the order in which the marks are expected.
        for (RenderSurface* surface :
             {texture.GetColorSurface(), texture.GetDepthSurface(), texture.GetResolvedSurface()})
            if (surface != nullptr)
                expected.push_back(surface);
        from = recording->calls.size();
        Call<void>(RENDER_TEXTURE "MarkRestoreExpected", created);
        std::vector<const void*> marked;
        for (size_t index = from; index < recording->calls.size(); ++index) {
            EXPECT_EQ(recording->calls[index].slot, 233) << recording->calls[index].name;
            // One call may carry several surfaces. Joining the pointers of all calls keeps the
            // check independent of how the marks are split up.
            const std::vector<const void*>& pointers = recording->calls[index].pointers;
            marked.insert(marked.end(), pointers.begin(), pointers.end());
        }
        EXPECT_EQ(marked, expected) << "colour, depth, then the resolved surface";
        // Keeps the comparison above from passing on two empty lists: at least one surface with a
        // single sample, at least two with two samples.
        EXPECT_GE(marked.size(), size_t(antiAliasing == 1 ? 1 : 2));
    }
    Call<void>(RENDER_TEXTURE "MarkRestoreExpected", DeadWrapper(renderTextureClass));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}
