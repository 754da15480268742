// The render-target routines of the script calls, on a null device that keeps the last setup it
// bound: the buffer checks and their messages, more than eight colour buffers, the back buffer
// made current whatever level, face or slice, the surfaces' one-shot pending actions, a render
// texture made when it is set, one of an object file loaded when it is set, and buffer values
// that name no render texture.

#include "graphics/bindings/script_graphics_targets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/labelled_new.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/null_graphics_device_impl.h"
#include "graphics/texture/render_texture.h"
#include "objects/instance_id_map.h"
#include "platform/script_runtime/script_native_call.h"
#include "serialize/object_copy.h"
#include "tests/graphics/texture/texture_test_support.h"

namespace {

using ScriptGraphics::RenderBufferValue;

// Keeps a copy of each setup before passing it on, so a test can look at what was bound after the
// call has returned. The base class still runs, because the tests also ask the device for its
// active surface and active target.
class TargetKeepingDevice final : public NullGraphicsDevice {
public:
    void BindRenderTargets(const RenderTargetSetup& setup) override
    {
        // The surfaces in the copy are still the textures' own, so they can be compared by pointer
        // as long as the textures live.
        bound.push_back(setup);
        NullGraphicsDevice::BindRenderTargets(setup);
    }
    // Nothing in the tests clears this, so its size is the number of binds since SetUp made the
    // device.
    std::vector<RenderTargetSetup> bound;
};

// With an object store over a data folder of its own, so that a buffer can name a render
// texture of a file that is not loaded yet.
class ScriptRenderTargetsTest : public TextureStoreTest {
protected:
    void SetUp() override
    {
        TextureStoreTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // test the device would be set up over a store that failed to start.
        if (HasFatalFailure())
            return;
        targets = NewLabelled<TargetKeepingDevice>(LabelGraphicsDevice);
        // From here on the routines under test reach this device, which is how their binds end up
        // in its list.
        SetThreadGraphicsDevice(targets);
    }
    // Takes down in reverse order of use: the active texture is let go, the textures are destroyed
    // while their device is still installed, then the device goes, and the object store stops
    // last.
    void BeforeStop() override
    {
        // Makes no render texture current before the loop destroys them, so that the active one is
        // not a destroyed object.
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        for (RenderTexture* texture : made)
            NativeObject::Destroy(texture);
        made.clear();
        // The thread lets go of the device before it is destroyed and so never holds a pointer to
        // a dead one.
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(targets);
        targets = nullptr;
        TextureStoreTest::BeforeStop();
    }

    // Gives a 64 x 32 render texture with no surfaces made on the device yet; a test that needs
    // them calls Create or sets the texture as a target. The list owns the texture until
    // BeforeStop, so a test that destroys one itself has to take it out first.
    RenderTexture* Make()
    {
        auto* texture = static_cast<RenderTexture*>(
            ProduceObject(&RenderTexture::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        texture->SetWidth(64);
        texture->SetHeight(32);
        made.push_back(texture);
        return texture;
    }
    // A buffer value carries an instance id and a kind, not a pointer. Null gives id 0, which is
    // how the tests name the back buffer.
    static RenderBufferValue Color(const RenderTexture* texture)
    {
        return RenderBufferValue{texture != nullptr ? texture->GetInstanceId() : 0, RenderSurfaceKind::Color};
    }
    static RenderBufferValue Depth(const RenderTexture* texture)
    {
        return RenderBufferValue{texture != nullptr ? texture->GetInstanceId() : 0, RenderSurfaceKind::Depth};
    }
    // "" when the check passes, else the raise's message (every refusal is invalid-argument).
    static std::string Check(int32_t count, const RenderBufferValue* colors, const RenderBufferValue* depth)
    {
        try {
            ScriptGraphics::CheckRenderTargets(count, colors, depth);
        } catch (const ScriptRaise& raise) {
            // A non-fatal check, so a raise of the wrong kind is reported and its message still
            // goes back to the caller.
            EXPECT_EQ(raise.Kind(), ScriptRaiseKind::InvalidArgument) << raise.Message();
            return raise.Message();
        }
        return "";
    }
    RenderSurface* BackBufferColor()
    {
        RenderSurface* surface = nullptr;
        targets->GetBackBufferColorSurface(&surface);
        return surface;
    }

    // Made in SetUp and destroyed in BeforeStop; the thread's device setting only refers to it.
    TargetKeepingDevice* targets = nullptr;
    // The textures BeforeStop has to destroy, in the order they were made, so a test can also find
    // them by index.
    std::vector<RenderTexture*> made;
};

TEST_F(ScriptRenderTargetsTest, TheChecksRefuseEveryBufferCombinationThatCannotBeBound)
{
    RenderTexture* texture = Make();
    const RenderBufferValue back = Color(nullptr);
    const RenderBufferValue backDepth = Depth(nullptr);
    const RenderBufferValue own = Color(texture);
    const RenderBufferValue ownDepth = Depth(texture);
    // The id is that of a live texture and only the kind is wrong, so a refusal must come from the
    // kind.
    const RenderBufferValue unknownKind{texture->GetInstanceId(), 7};
    // The first entry is a render texture's and the second the back buffer's; each would be
    // accepted alone with a matching depth buffer.
    const RenderBufferValue mixed[2] = {own, back};
    struct Case {
        int32_t count;
        const RenderBufferValue* colors;
        const RenderBufferValue* depth;
        const char* message;  // a part of it; "" when it passes
    };
    // Each refused row breaks one rule and keeps the rest valid, so its message shows which check
    // answered. A null pointer and an unknown kind count alike as a missing buffer. The last two
    // rows pair colour and depth of the same origin and pass.
    const Case cases[] = {
        {0, &own, &ownDepth, "At least one colour buffer"},
        {1, &own, nullptr, "depth buffer of the render targets is missing"},
        {1, &own, &unknownKind, "depth buffer of the render targets is missing"},
        {1, &unknownKind, &ownDepth, "Colour buffer 0 of the render targets is missing"},
        {1, nullptr, &ownDepth, "Colour buffer 0 of the render targets is missing"},
        {2, mixed, &ownDepth, "cannot be mixed"},
        {1, &back, &ownDepth, "is the back buffer but the depth buffer a render texture's"},
        {1, &own, &backDepth, "is a render texture's but the depth buffer the back buffer"},
        {1, &own, &ownDepth, ""},
        {1, &back, &backDepth, ""},
    };
    for (const Case& c : cases) {
        const std::string message = Check(c.count, c.colors, c.depth);
        // Passing rows need an exact comparison: searching for an empty text succeeds in any
        // message, so a refusal would go unnoticed.
        if (c.message[0] == '\0')
            EXPECT_EQ(message, "");
        else
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // Nothing was bound, and the texture was not made by a check.
    EXPECT_TRUE(targets->bound.empty());
    EXPECT_FALSE(texture->IsCreated());
}

TEST_F(ScriptRenderTargetsTest, NineColourBuffersBindTheFirstEightAndARenderTextureIsMadeWhenSet)
{
    std::vector<RenderBufferValue> colors;
    // Make appends to the list, so the texture at an index there is the one behind the colour
    // buffer at the same index.
    for (int32_t index = 0; index < 9; ++index)
        colors.push_back(Color(Make()));
    const RenderBufferValue depth = Depth(made[0]);
    // Nine buffers pass the check; the cut to eight happens only when they are set.
    EXPECT_EQ(Check(9, colors.data(), &depth), "");
    // Still not created after the check, so the creation seen below is the work of
    // SetRenderTargets.
    EXPECT_FALSE(made[3]->IsCreated());
    // Entry 2 has bits above the low byte in both arrays: 0x101 must arrive as 1 and 0x200 as 0.
    const int32_t loads[9] = {1, 2, 0x101, 1, 1, 1, 1, 1, 1};
    const int32_t stores[9] = {0, 1, 0x200, 1, 1, 1, 1, 1, 1};
    ScriptGraphics::SetRenderTargets(9, colors.data(), depth, 0, -1, 0, loads, stores, 1, 0);
    ASSERT_EQ(targets->bound.size(), 1u);
    const RenderTargetSetup& setup = targets->bound.back();
    EXPECT_EQ(setup.colorCount, 8);
    EXPECT_TRUE(made[7]->IsCreated());
    // The ninth buffer is dropped before its texture is touched, so it is not even created.
    EXPECT_FALSE(made[8]->IsCreated());
    EXPECT_EQ(setup.colorSurfaces[7], made[7]->GetColorSurface());
    EXPECT_EQ(setup.depthSurface, made[0]->GetDepthSurface());
    // The low byte of each action.
    EXPECT_EQ(setup.colorLoadActions[2], 1);
    EXPECT_EQ(setup.colorStoreActions[2], 0);
    EXPECT_EQ(setup.colorStoreActions[1], 1);
    EXPECT_EQ(setup.depthLoadAction, 1);
    // The texture of colour buffer 0 becomes the active one.
    EXPECT_EQ(RenderTexture::GetActive(0), made[0]);
}

TEST_F(ScriptRenderTargetsTest, TheBackBufferIsMadeCurrentWhateverLevelFaceOrSliceAndForAnUnknownTexture)
{
    RenderTexture* texture = Make();
    const RenderBufferValue back = Color(nullptr);
    const RenderBufferValue backDepth = Depth(nullptr);
    const int32_t actions[1] = {1};
    // Level 3, face 2 and slice 1 are passed on purpose; the target must still read back as level
    // 0, face -1 and slice 0.
    ScriptGraphics::SetRenderTargets(1, &back, backDepth, 3, 2, 1, actions, actions, 1, 1);
    RenderSurface* bound = nullptr;
    targets->GetActiveColorSurface(&bound, 0);
    EXPECT_EQ(bound, BackBufferColor());
    EXPECT_EQ(targets->GetActiveRenderTarget().mipLevel, 0);
    EXPECT_EQ(targets->GetActiveRenderTarget().cubeFace, -1);
    EXPECT_EQ(targets->GetActiveRenderTarget().depthSlice, 0);

    // A texture first, then a value that names no render texture: the back buffer again.
    const RenderBufferValue own = Color(texture);
    // Makes the texture current first, so the back buffer found at the end cannot be left over
    // from the call above.
    ScriptGraphics::SetRenderTargets(1, &own, Depth(texture), 0, -1, 0, actions, actions, 0, 0);
    EXPECT_EQ(RenderTexture::GetActive(0), texture);
    const RenderBufferValue nothing{987654, RenderSurfaceKind::Color};
    // The first buffer is valid and only the second names nothing: one such entry is enough to
    // send the whole set to the back buffer.
    const RenderBufferValue pair[2] = {own, nothing};
    ScriptGraphics::SetRenderTargets(2, pair, Depth(texture), 0, -1, 0, actions, actions, 0, 0);
    targets->GetActiveColorSurface(&bound, 0);
    EXPECT_EQ(bound, BackBufferColor());
}

TEST_F(ScriptRenderTargetsTest, ThePendingActionsArePassedOnceThenZeros)
{
    RenderTexture* texture = Make();
    // Created by hand, not by the set call, because the pending values are written to its surfaces
    // before that call.
    ASSERT_TRUE(texture->Create());
    // Colour gets load 1 and store 2, depth the reverse, so a mix-up of load with store or of
    // colour with depth would show.
    texture->GetColorSurface()->pendingLoadAction = 1;
    texture->GetColorSurface()->pendingStoreAction = 2;
    texture->GetDepthSurface()->pendingLoadAction = 2;
    texture->GetDepthSurface()->pendingStoreAction = 1;
    const RenderBufferValue color = Color(texture);
    ScriptGraphics::SetRenderTargetsWithPendingActions(1, &color, Depth(texture), 0, -1, 0);
    // The same call again with nothing set in between: the first one used up the pending values,
    // so this one must pass zeros.
    ScriptGraphics::SetRenderTargetsWithPendingActions(1, &color, Depth(texture), 0, -1, 0);
    ASSERT_EQ(targets->bound.size(), 2u);
    const RenderTargetSetup& first = targets->bound[0];
    EXPECT_EQ(first.colorLoadActions[0], 1);
    EXPECT_EQ(first.colorStoreActions[0], 2);
    EXPECT_EQ(first.depthLoadAction, 2);
    EXPECT_EQ(first.depthStoreAction, 1);
    const RenderTargetSetup& second = targets->bound[1];
    EXPECT_EQ(second.colorLoadActions[0], 0);
    EXPECT_EQ(second.colorStoreActions[0], 0);
    EXPECT_EQ(second.depthLoadAction, 0);
    EXPECT_EQ(second.depthStoreAction, 0);
    // The surface itself is back at zero: its load action went from 1, through the first bind, to
    // 0.
    EXPECT_EQ(texture->GetColorSurface()->pendingLoadAction, 0);
}


TEST_F(ScriptRenderTargetsTest, ARenderTextureOfAFileNotLoadedYetIsLoadedAndMadeWhenSet)
{
    // The stored form of a 64 x 32 render texture, as local id 1 of an object file.
    RenderTexture* original = Make();
    DynamicArray<uint8_t> stored(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(stored, *original, 0));
    // The list forgets the original before it is destroyed, or BeforeStop would destroy it a
    // second time.
    made.clear();
    NativeObject::Destroy(original);
    ObjectFileLayout layout(17, false);
    layout.fieldTrees = false;
    ObjectFileType type;
    type.classId = RenderTexture::PersistentId;
    layout.types = {type};
    layout.AddObject(1, 0, std::vector<uint8_t>(stored.begin(), stored.end()));
    const std::vector<uint8_t> file = layout.Build();
    const std::string path = folder + "/targets";
    ASSERT_TRUE(FileSystem::WriteAllBytes(file.data(), file.size(), path.c_str()));

    // Asking for the id must not load the object; the assertion that follows makes sure of it,
    // since otherwise the test would prove nothing about loading on set.
    const int32_t id = store->InstanceIdOf(path, 1);
    ASSERT_EQ(InstanceIdMap::Get()->Find(id), nullptr) << "the texture is in memory before it is set";
    // Built by hand because the Color and Depth helpers take the id from a texture in memory, and
    // there is none yet.
    const RenderBufferValue color{id, RenderSurfaceKind::Color};
    const RenderBufferValue depth{id, RenderSurfaceKind::Depth};
    const int32_t actions[1] = {1};
    ScriptGraphics::SetRenderTargets(1, &color, depth, 0, -1, 0, actions, actions, 1, 1);

    NativeObject* loaded = InstanceIdMap::Get()->Find(id);
    ASSERT_NE(loaded, nullptr) << "setting the buffers did not load the texture";
    // Fatal, because the static cast below is valid only for an object of this type.
    ASSERT_TRUE(loaded->IsDerivedFrom(RenderTexture::typeRecord));
    auto* texture = static_cast<RenderTexture*>(loaded);
    // Hands the loaded texture to BeforeStop, which destroys it with the others.
    made.push_back(texture);
    EXPECT_EQ(texture->GetWidth(), 64);
    EXPECT_TRUE(texture->IsCreated());
    // Loading and creating the texture add no binds of their own.
    ASSERT_EQ(targets->bound.size(), 1u);
    EXPECT_EQ(targets->bound.back().colorSurfaces[0], texture->GetColorSurface());
    EXPECT_EQ(targets->bound.back().depthSurface, texture->GetDepthSurface());
    EXPECT_EQ(RenderTexture::GetActive(0), texture);
}

}  // namespace
