// The image-effect chain on the recording device: the lists' order and moves, where each effect
// of a run reads and writes, the low-range switch, the copy of an empty final list, what the
// pool holds during and after a run, the missing render-texture support, null temporaries, and
// a behaviour's effect reaching the chain through the behaviour slots.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/recording_graphics_device.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/texture/render_texture_pool.h"
#include "render/effects/blit.h"
#include "render/effects/blit_stereo_scope.h"
#include "render/camera/multisampled_surface_discard.h"
#include "render/effects/image_effect_chain.h"
#include "render/render_engine_slots.h"
#include "scripting/render_behaviour_slots.h"
#include "tests/render/sky/sky_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// What one callback was given. The pool count is taken during the call because a final run hands
// its temporaries back before the test can look.
struct EffectCall {
    NativeObject* component;
    NativeObject* source;
    NativeObject* destination;
    uint32_t poolInUse;
};

// The callbacks are plain function pointers and carry no state of their own, so the record is
// shared by the whole process. SetUp and TearDown clear it, and so does a test that runs several
// chains.
std::vector<EffectCall>& Calls()
{
    static std::vector<EffectCall> calls;
    return calls;
}

void RecordEffect(NativeObject* component, NativeObject* source, NativeObject* destination)
{
    Calls().push_back({component, source, destination, RenderTexturePool::Get()->InUseCount()});
}

// A second callback, so that one component can carry two effects.
void OtherEffect(NativeObject* component, NativeObject* source, NativeObject* destination)
{
    RecordEffect(component, source, destination);
}

class ImageEffectChainTest : public SkyTest {
protected:
    void SetUp() override
    {
        SkyTest::SetUp();
        Calls().clear();
        camera = MakeEntityCamera();
        // The pool sizes full-screen temporaries from the current camera. Without this line
        // PrepareTargets would leave null temporaries, which is what the null-temporary test
        // brings about on purpose.
        GetCameraRegistry()->SetCurrentCamera(camera);
        entity = camera->GetEntity();
        // Components at index 2 and 3 of the camera's entity (0 the transform, 1 the camera).
        for (Camera*& component : components) {
            // These cameras only stand in as effect components with a known index. They come after
            // the real camera, so looking up the entity's camera still finds that one.
            component = Produce<Camera>();
            component->Reset();
            entity->AddComponentInternal(component);
        }
    }
    void TearDown() override
    {
        GetCameraRegistry()->SetCurrentCamera(nullptr);
        Calls().clear();
        SkyTest::TearDown();
    }

    // With the defaults the entry is a final effect that leaves the range alone. Component and
    // callback together identify an effect; the two flags do not.
    static ImageEffectEntry Entry(NativeObject* component, bool opaque = false, bool toLdr = false,
                                  ImageEffectRecord::Callback callback = &RecordEffect)
    {
        ImageEffectEntry entry;
        entry.component = component;
        entry.callback = callback;
        entry.opaque = opaque ? 1 : 0;
        entry.convertsToLdr = toLdr ? 1 : 0;
        return entry;
    }

    RenderTexture* MakeTarget()
    {
        auto* texture = Produce<RenderTexture>();
        texture->Reset();
        return texture;
    }

    Camera* camera = nullptr;
    Entity* entity = nullptr;
    Camera* components[2] = {};
};

TEST_F(ImageEffectChainTest, AddKeepsOneEntryPerEffectMovesItBetweenListsAndOrdersByComponentIndex)
{
    ImageEffectChain chain;
    // Added against component order and with one repeat: three calls must leave two entries, index
    // 2 first.
    chain.Add(Entry(components[1]));
    chain.Add(Entry(components[0]));
    chain.Add(Entry(components[0]));
    ASSERT_EQ(chain.GetFinalList().size(), 2u);
    EXPECT_EQ(chain.GetFinalList()[0].component, components[0]) << "index 2 before index 3";
    EXPECT_EQ(chain.GetFinalList()[1].component, components[1]);

    // The same component and callback with the opaque flag set is a move, not a second effect. The
    // final list therefore shrinks to one entry as the opaque list gains it.
    chain.Add(Entry(components[0], true));
    ASSERT_EQ(chain.GetOpaqueList().size(), 1u);
    ASSERT_EQ(chain.GetFinalList().size(), 1u);
    EXPECT_EQ(chain.GetFinalList()[0].component, components[1]);
    // Equal places keep the order of adding; another callback is another effect.
    chain.Add(Entry(components[1], false, false, &OtherEffect));
    ASSERT_EQ(chain.GetFinalList().size(), 2u);
    EXPECT_EQ(chain.GetFinalList()[1].callback, &OtherEffect);

    // Remove names no list, so the same call has to find the final entry of one component and the
    // opaque entry of the other. The OtherEffect entry on components[1] must survive, since its
    // callback differs.
    chain.Remove(components[1], &RecordEffect);
    chain.Remove(components[0], &RecordEffect);
    EXPECT_TRUE(chain.GetOpaqueList().empty());
    ASSERT_EQ(chain.GetFinalList().size(), 1u);
    EXPECT_EQ(chain.GetFinalList()[0].callback, &OtherEffect);
}

TEST_F(ImageEffectChainTest, AFinalRunPingPongsThroughTemporariesIntoTheDestinationAndGivesEveryOneBack)
{
    RenderTexture* destination = MakeTarget();
    // One effect goes straight from A to the destination. Three need two steps in between, which
    // is where a spare temporary can come in.
    const struct {
        int32_t effects;
    } cases[] = {{1}, {3}};
    for (const auto& test : cases) {
        ImageEffectChain chain;
        // Added in reverse: they run by component index.
        std::vector<NativeObject*> order;
        // For three effects the adds are components[1] with OtherEffect, components[1] with
        // RecordEffect, then components[0]. Sorting puts components[0] first and leaves the two
        // equal places in the order they were added.
        for (int32_t i = test.effects - 1; i >= 0; --i)
            chain.Add(Entry(i == 0 ? components[0] : components[1], false, false,
                            i == 2 ? &OtherEffect : &RecordEffect));
        // Taken from the sorted list, so the loop below compares the calls with the chain's own
        // order and not with the order of adding.
        for (const ImageEffectEntry& entry : chain.GetFinalList())
            order.push_back(entry.component);
        // Counted before PrepareTargets takes A, so that the same number after the run means every
        // temporary went back, the spare included.
        const uint32_t inUseBefore = RenderTexturePool::Get()->InUseCount();
        chain.PrepareTargets(false, false, 1);
        RenderTexture* a = chain.GetTemporaryA();
        ASSERT_NE(a, nullptr);
        Calls().clear();
        chain.Run(*globals, destination, false, false, false, false);
        ASSERT_EQ(Calls().size(), size_t(test.effects));
        EXPECT_EQ(Calls()[0].source, a) << "the camera's picture is in A";
        for (int32_t i = 0; i < test.effects; ++i) {
            EXPECT_EQ(Calls()[size_t(i)].component, order[size_t(i)]);
            EXPECT_LE(Calls()[size_t(i)].poolInUse, inUseBefore + 3) << "A, B and one spare at most";
            // The last effect is left out here: it has no follower to read its output, and its
            // destination is checked after the loop.
            if (i + 1 < test.effects) {
                EXPECT_NE(Calls()[size_t(i)].destination, destination);
                EXPECT_NE(Calls()[size_t(i)].destination, nullptr);
                EXPECT_EQ(Calls()[size_t(i) + 1].source, Calls()[size_t(i)].destination) << "ping-pong";
            }
        }
        EXPECT_EQ(Calls().back().destination, destination);
        EXPECT_EQ(RenderTexturePool::Get()->InUseCount(), inUseBefore) << test.effects << " effects";
        EXPECT_EQ(chain.GetTemporaryA(), nullptr);
        EXPECT_EQ(chain.GetLastDestination(), destination);
    }
}

TEST_F(ImageEffectChainTest, AnOpaqueRunWritesIntoBWhenFinalEffectsFollowAndKeepsTheTemporaries)
{
    ImageEffectChain chain;
    chain.Add(Entry(components[0], true));
    chain.Add(Entry(components[1], false));
    chain.PrepareTargets(true, false, 1);
    // The fourth argument selects the opaque list. The target passed here must stay untouched,
    // because a final effect is still to come and has to find the picture in B.
    chain.Run(*globals, MakeTarget(), true, true, false, false);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].source, chain.GetTemporaryA());
    EXPECT_EQ(Calls()[0].destination, chain.GetTemporaryB());
    EXPECT_EQ(chain.GetSource(true, false), chain.GetTemporaryB()) << "the final effects read the opaque output";
    // An opaque run followed by final effects leaves A and B with the chain, unlike a final run.
    // As no final run comes here, the test gives them back itself.
    chain.ReleaseTemporaries();
}

TEST_F(ImageEffectChainTest, AnEmptyFinalListWithKeepCopyBlitsThePictureIntoTheDestination)
{
    ShaderNameRegistry* names = Produce<ShaderNameRegistry>();
    SetGlobalManager(ShaderNameRegistry::Slot, names);
    // A failed ASSERT returns from the test at once. The destructor still clears the global slot
    // then, so no later test sees this registry.
    struct ForgetNames {
        ~ForgetNames() { SetGlobalManager(ShaderNameRegistry::Slot, nullptr); }
    } forget;
    names->Add(MakeShader(1, BlitCopyShaderName)->GetInstanceId(), BlitCopyShaderName);
    ImageEffectChain chain;
    // An opaque effect only: the chain is not empty and prepares a picture, yet its final list has
    // nothing to run. That is the case in which keepCopy decides whether the picture reaches the
    // destination.
    chain.Add(Entry(components[0], true));
    chain.PrepareTargets(true, false, 1);
    RenderTexture* destination = MakeTarget();
    for (const bool keepCopy : {false, true}) {
        // The device's records grow over the whole test, so each turn looks at the difference: 1
        // more draw with keepCopy, 0 without.
        const size_t draws = device->draws.size();
        chain.Run(*globals, destination, keepCopy, false, false, false);
        EXPECT_EQ(device->draws.size() - draws, keepCopy ? 1u : 0u) << "keepCopy " << keepCopy;
        // The run has given the temporaries back, so the next turn needs a new picture to copy.
        chain.PrepareTargets(true, false, 1);
    }
    EXPECT_TRUE(Calls().empty());

    // Into the back buffer the copy draws over the camera's depth there, which the device is told of.
    RenderSurface* backDepth = nullptr;
    device->GetBackBufferDepthSurface(&backDepth);
    ASSERT_NE(backDepth, nullptr);
    // A null target stands for the back buffer. The texture goes first to show that the mark is
    // not made for every copy.
    for (RenderTexture* target : {destination, static_cast<RenderTexture*>(nullptr)}) {
        const size_t calls = device->calls.size();
        chain.Run(*globals, target, true, false, false, false);
        std::vector<const void*> marked;
        for (size_t index = calls; index < device->calls.size(); ++index)
            if (std::string(device->calls[index].name) == "MarkSurface")
                marked.push_back(device->calls[index].pointers[0]);
        // Compared as whole lists: exactly one mark, on the back buffer's depth, for the null
        // target and none at all for the texture.
        EXPECT_EQ(marked, target == nullptr ? std::vector<const void*>{backDepth} : std::vector<const void*>{});
        chain.PrepareTargets(true, false, 1);
    }
    chain.ReleaseTemporaries();
}

// The temporaries of a render take the pool's stereo mode, so that a stereo picture's blits
// draw each eye; outside a stereo render they are plain.
TEST_F(ImageEffectChainTest, TheTemporariesOfARunTakeThePoolsStereoMode)
{
    RenderTexture* destination = MakeTarget();
    for (const int32_t mode : {StereoEyeModeBothEyes, 0}) {
        // Has to stay open over both PrepareTargets and Run, since the spare is taken from the
        // pool only while the effects run.
        const TemporaryStereoModeScope stereo(mode);
        ImageEffectChain chain;
        chain.Add(Entry(components[0], true));
        chain.Add(Entry(components[1]));
        chain.Add(Entry(components[1], false, false, &OtherEffect));
        chain.PrepareTargets(false, false, 1);
        ASSERT_NE(chain.GetTemporaryA(), nullptr);
        EXPECT_EQ(chain.GetTemporaryA()->stereoEyeMode, mode);
        EXPECT_EQ(chain.GetTemporaryB()->stereoEyeMode, mode);
        Calls().clear();
        chain.Run(*globals, destination, false, false, false, false);
        // Three effects were added, but a final run leaves the opaque one out.
        ASSERT_EQ(Calls().size(), 2u);
        ASSERT_NE(Calls()[0].destination, nullptr);
        EXPECT_EQ(static_cast<RenderTexture*>(Calls()[0].destination)->stereoEyeMode, mode) << "the spare";
    }
}

// The surfaces handed to DiscardSurfaceContents from call index from on.
std::vector<const void*> DiscardedSince(const RecordingGraphicsDevice& device, size_t from)
{
    std::vector<const void*> discarded;
    // The calls are gathered in the order they were made, so comparing the result with a list
    // checks the order of the discards as well.
    for (size_t index = from; index < device.calls.size(); ++index)
        if (std::string(device.calls[index].name) == "DiscardSurfaceContents")
            discarded.push_back(device.calls[index].pointers[0]);
    return discarded;
}

// A multisampled target drops its colour, resolved and depth contents; a single-sampled one, the
// back buffer's included, keeps them.
TEST_F(ImageEffectChainTest, OnlyMultisampledSurfacesAreDiscarded)
{
    TemporaryTextureDescriptor descriptor;
    descriptor.width = 16;
    descriptor.height = 16;
    descriptor.depthFormat = 2;
    RenderTexture* single = RenderTexturePool::Get()->GetTemporary(descriptor);
    // The sample count is all that differs from the first request, so a different outcome below
    // can come only from it.
    descriptor.antiAliasing = 4;
    RenderTexture* multi = RenderTexturePool::Get()->GetTemporary(descriptor);
    ASSERT_NE(single, nullptr);
    ASSERT_NE(multi, nullptr);
    ASSERT_EQ(multi->GetColorSurface()->sampleCount, 4);
    RenderSurface* backColor = nullptr;
    RenderSurface* backDepth = nullptr;
    device->GetBackBufferColorSurface(&backColor);
    device->GetBackBufferDepthSurface(&backDepth);
    ASSERT_NE(backColor, nullptr);
    const int32_t backSamples = backColor->sampleCount;
    // The back buffer's surface belongs to the device and is changed further down. Restoring in a
    // destructor also covers an ASSERT that leaves the test early.
    struct RestoreSamples {
        RenderSurface& surface;
        int32_t samples;
        ~RestoreSamples() { surface.sampleCount = samples; }
    } restore{*backColor, backSamples};

    size_t from = device->calls.size();
    DiscardMultisampledSurfaces(single);
    // Null means the back buffer, which still has its own sample count here.
    DiscardMultisampledSurfaces(nullptr);
    EXPECT_TRUE(DiscardedSince(*device, from).empty());
    from = device->calls.size();
    DiscardMultisampledSurfaces(multi);
    std::vector<const void*> expected{multi->GetColorSurface()};
    // A multisampled target need not have a resolved surface. When it has one, it is expected
    // between colour and depth.
    if (multi->GetResolvedSurface() != nullptr)
        expected.push_back(multi->GetResolvedSurface());
    expected.push_back(multi->GetDepthSurface());
    EXPECT_EQ(DiscardedSince(*device, from), expected);
    // Only the colour surface's count is changed, yet the depth surface is expected among the
    // discards too: the colour count decides for both.
    backColor->sampleCount = 4;
    from = device->calls.size();
    DiscardMultisampledSurfaces(nullptr);
    EXPECT_EQ(DiscardedSince(*device, from), (std::vector<const void*>{backColor, backDepth}));
}

// A camera on an intermediate target that no effect reads drops what its multisampled
// temporary held, when the device keeps multisampled intermediates; otherwise it keeps it.
TEST_F(ImageEffectChainTest, ACameraDiscardsItsMultisampledTemporaryWhenNoEffectReadsIt)
{
    GetGraphicsCaps().supportsRenderingPath2 = 1;
    camera->SetRenderingPath(2);
    // This is the camera's own chain, not a local one, because SetupRender looks at the effects
    // through the camera.
    ImageEffectChain& chain = camera->GetPassState().GetImageEffects();
    CameraTargetSetup setup;
    camera->GetTargetSetup(setup);
    for (const uint8_t keepsIntermediates : {uint8_t(0), uint8_t(1)}) {
        GetGraphicsCaps().supportsMultisampledIntermediates = keepsIntermediates;
        chain.Add(Entry(components[0]));
        // Four samples, so that A is multisampled. It must be prepared while the effect is still
        // in the chain, as the effect is the reason for having a temporary.
        chain.PrepareTargets(true, false, 4);
        // The effect goes while the render runs: the temporary stays for the rest of it.
        chain.Remove(components[0], &RecordEffect);
        RenderTexture* temporary = chain.GetTemporaryA();
        ASSERT_NE(temporary, nullptr);
        // Taken after the temporary was prepared, so only discards made by SetupRender count.
        const size_t from = device->calls.size();
        camera->SetupRender(*globals, setup, 0);
        const std::vector<const void*> discarded = DiscardedSince(*device, from);
        // Counts one surface instead of comparing lists, so discards of other surfaces in the same
        // setup do not matter. With the capability on, exactly one is expected.
        EXPECT_EQ(std::count(discarded.begin(), discarded.end(), temporary->GetColorSurface()),
                  keepsIntermediates != 0 ? 1 : 0);
        chain.ReleaseTemporaries();
    }
}

TEST_F(ImageEffectChainTest, AfterAnEffectThatConvertsToLowRangeLaterTemporariesUseTheLowRangeFormat)
{
    const int32_t highFormat = device->answers.defaultHDRRenderTextureFormat;
    const int32_t lowFormat = device->answers.defaultRenderTextureFormat;
    // With equal formats the checks below would pass whether or not the chain switched.
    ASSERT_NE(highFormat, lowFormat);
    ImageEffectChain chain;
    // The converting effect runs first, so its own output is already low-range while A, which
    // holds the camera's picture, stays high-range.
    chain.Add(Entry(components[0], false, true));
    chain.Add(Entry(components[1]));
    chain.Add(Entry(components[1], false, false, &OtherEffect));
    const uint32_t inUseBefore = RenderTexturePool::Get()->InUseCount();
    chain.PrepareTargets(false, true, 1);
    ASSERT_EQ(chain.GetTemporaryA()->colorFormat, highFormat);
    chain.Run(*globals, MakeTarget(), false, false, false, true);
    ASSERT_EQ(Calls().size(), 3u);
    // Stops at 2 because the third effect writes into the test's own target, whose format the
    // chain does not choose.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(static_cast<RenderTexture*>(Calls()[i].destination)->colorFormat, lowFormat) << "effect " << i;
    EXPECT_EQ(RenderTexturePool::Get()->InUseCount(), inUseBefore);

    // An opaque effect that converts makes B low-range from the start.
    ImageEffectChain opaque;
    opaque.Add(Entry(components[0], true, true));
    opaque.PrepareTargets(false, true, 1);
    EXPECT_EQ(opaque.GetTemporaryA()->colorFormat, highFormat);
    EXPECT_EQ(opaque.GetTemporaryB()->colorFormat, lowFormat);
    opaque.ReleaseTemporaries();
}

TEST_F(ImageEffectChainTest, WithoutRenderTextureSupportOneErrorPerProcessAndNoEffectRuns)
{
    GetGraphicsCaps().supportsRenderTextures = 0;
    // The error is reported once per process, so an earlier test could have used it up. Forgetting
    // that makes the count of 1 hold in whatever order the tests run.
    ImageEffectChain::ForgetReportedMissingSupport();
    ImageEffectChain chain;
    chain.Add(Entry(components[0]));
    ReportCapture reports;
    chain.PrepareTargets(false, false, 1);
    chain.PrepareTargets(true, false, 1);
    // A second chain shows that the once-only rule is shared: three PrepareTargets calls on two
    // chains give one report.
    ImageEffectChain other;
    other.Add(Entry(components[1]));
    other.PrepareTargets(false, false, 1);
    EXPECT_EQ(reports.CountContaining({"render textures"}), 1u);
    EXPECT_EQ(chain.GetTemporaryA(), nullptr);
    // Here the effects are skipped altogether, whereas a null temporary on a device with support
    // still reaches the callback.
    chain.Run(*globals, nullptr, true, false, false, false);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ImageEffectChainTest, ANullTemporaryReachesTheCallbackAndTheChainGoesOn)
{
    ImageEffectChain chain;
    chain.Add(Entry(components[0]));
    chain.Add(Entry(components[1]));
    // Without a current camera the pool cannot size full-screen temporaries.
    GetCameraRegistry()->SetCurrentCamera(nullptr);
    chain.PrepareTargets(true, false, 1);
    RenderTexture* destination = MakeTarget();
    chain.Run(*globals, destination, false, false, false, false);
    ASSERT_EQ(Calls().size(), 2u);
    // The first effect gets null on both sides because neither A nor the next temporary could be
    // made. The last one writes into the caller's target, which does not come from the pool.
    EXPECT_EQ(Calls()[0].source, nullptr);
    EXPECT_EQ(Calls()[0].destination, nullptr);
    EXPECT_EQ(Calls()[1].destination, destination);
}

TEST_F(ImageEffectChainTest, ABehavioursEffectReachesTheCamerasChainThroughTheBehaviourSlots)
{
    InstallRenderEngineSlots();
    // The slots are global, so they are uninstalled even when an ASSERT ends the test early.
    struct Uninstall {
        ~Uninstall() { UninstallRenderEngineSlots(); }
    } uninstall;
    RenderBehaviourSlots& slots = GetRenderBehaviourSlots();
    ASSERT_NE(slots.CameraOfEntity, nullptr);
    // The entity holds three cameras, at index 1 to 3. The slot must return the one whose chain is
    // drawn, not one of the two used as components.
    void* found = slots.CameraOfEntity(entity);
    ASSERT_EQ(found, static_cast<void*>(camera)) << "the entity's first camera";
    ImageEffectRecord record;
    record.behaviour = components[0];
    record.callback = &RecordEffect;
    record.firstFlag = 1;   // opaque
    record.secondFlag = 1;  // converts to low range
    slots.AddImageEffect(found, record);
    ImageEffectChain& chain = camera->GetPassState().GetImageEffects();
    ASSERT_EQ(chain.GetOpaqueList().size(), 1u);
    EXPECT_EQ(chain.GetOpaqueList()[0].convertsToLdr, 1);
    chain.PrepareTargets(false, false, 1);
    RenderTexture* a = chain.GetTemporaryA();
    // The fourth argument runs the opaque list, where firstFlag has put the effect.
    chain.Run(*globals, nullptr, false, true, false, false);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].component, components[0]);
    EXPECT_EQ(Calls()[0].source, a);
    // The same record takes the effect out again, matched by behaviour and callback.
    slots.RemoveImageEffect(found, record);
    EXPECT_TRUE(chain.IsEmpty());
    chain.ReleaseTemporaries();
}

}  // namespace
