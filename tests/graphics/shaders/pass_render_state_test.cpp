// Pass render state: descriptors resolved from values and properties with their clamps, the
// stencil groups by cull mode, prepared records per key, the blend support test, and the value
// lookups the state and the programs share.

#include "graphics/shaders/pass_render_state.h"

#include <gtest/gtest.h>

#include "graphics/builtin_property_tables.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_value_lookup.h"

namespace {

// Gives each test its own recording device, whose logged calls and built-in values the tests read
// and change. The capabilities are global, so the fixture saves them and puts them back.
class PassRenderStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the device is created, so changes made to the capabilities from then on are
        // undone in TearDown.
        savedCaps = GetGraphicsCaps();
        device = CreateRecordingGraphicsDevice();
        SetRealGraphicsDevice(device);
    }
    void TearDown() override
    {
        // Both device pointers are cleared before the device is destroyed, so that neither is left
        // pointing at freed memory.
        SetRealGraphicsDevice(nullptr);
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
        GetGraphicsCaps() = savedCaps;
        // Ids made from names last for one test only, so each test asks for its own and keeps
        // none.
        CleanupShaderPropertyIds();
    }
    RecordingGraphicsDevice* device = nullptr;
    GraphicsCaps savedCaps;
};

// A state value with no property behind it: resolving uses the number itself and needs no sheets,
// which is why empty lookup sources are enough.
ShaderStateValue Constant(float value) { return ShaderStateValue{value, NoShaderPropertyId}; }

TEST_F(PassRenderStateTest, ValuesAreTruncatedAndClampedIntoTheDescriptors)
{
    PassRenderState state;
    BlendTargetState& target = state.targets[0];
    // Each number leaves its range or has a fraction: -3 is raised to 0, 10.9 loses its fraction
    // and gives 10, 40 stops at operation 35, 2.7 gives 2, and 20 stops at 15, the mask with all
    // four channel bits set.
    target.sourceColor = Constant(-3.0f);
    target.destinationColor = Constant(10.9f);
    target.colorOperation = Constant(40.0f);
    target.alphaOperation = Constant(2.7f);
    target.writeMask = Constant(20.0f);
    state.targets[1].colorOperation = Constant(3.0f);  // not in use without per-target blending
    state.alphaToCoverage = Constant(1.0f);
    state.depthWrite = Constant(0.0f);
    state.depthCompare = Constant(12.0f);
    state.cullMode = Constant(-1.0f);
    // The bias is cut towards zero, so -2.5 gives -2 and not -3, and it may stay negative. The
    // slope bias remains a float and keeps its fraction.
    state.depthBias = Constant(-2.5f);
    state.slopeDepthBias = Constant(1.5f);

    const ResolvedRenderState resolved = ResolveRenderState(state, ValueLookupSources{});
    const BlendStateDescriptor::Target& first = resolved.blend.targets[0];
    EXPECT_EQ(first.sourceFactor, 0);
    EXPECT_EQ(first.destinationFactor, 10);
    EXPECT_EQ(first.colorOperation, 35);
    EXPECT_EQ(first.alphaOperation, 2);
    EXPECT_EQ(first.writeMask, 15);
    EXPECT_EQ(resolved.blend.targets[1].colorOperation, 0);
    // Equality rather than a bit test, so this also shows that no other blend flag was raised.
    EXPECT_EQ(resolved.blend.flags, BlendFlagAlphaToCoverage);
    EXPECT_EQ(resolved.depth.depthWrite, 0);
    EXPECT_EQ(resolved.depth.compareFunction, 8);
    EXPECT_EQ(resolved.raster.cullMode, 0u);
    EXPECT_EQ(resolved.raster.depthBias, -2);
    EXPECT_EQ(resolved.raster.slopeDepthBias, 1.5f);
    EXPECT_EQ(resolved.stencil.enabled, 0);  // no group set
    EXPECT_EQ(resolved.stencil.readMask, 255);
}

// A cull mode of 2 drops back faces and 1 drops front faces. The group for both faces overrides
// the group of a face that is still drawn; a face that is culled keeps its own group.
TEST_F(PassRenderStateTest, TheBothFacesGroupReplacesTheFacesTheCullModeDraws)
{
    struct Case {
        float cull;
        StencilFaceDescriptor front;  // compare, fail, depth fail, pass
        StencilFaceDescriptor back;
    };
    // Both faces {3, 1, 2, 3}; the back group {5, 4, 0, 0}; the front group unset.
    const Case cases[] = {
        {2.0f, {3, 1, 2, 3}, {5, 4, 0, 0}},
        {1.0f, {8, 0, 0, 0}, {3, 1, 2, 3}},
        {0.0f, {3, 1, 2, 3}, {3, 1, 2, 3}},
    };
    for (const Case& test : cases) {
        PassRenderState state;
        state.cullMode = Constant(test.cull);
        state.stencil[PassRenderState::BothFaces].compare = Constant(3);
        for (int32_t op = 0; op < 3; ++op)
            state.stencil[PassRenderState::BothFaces].operations[op] = Constant(float(op + 1));
        // Just the compare and the fail operation are set, so the other two stay 0. With cull mode
        // 2 the back face keeps {5, 4, 0, 0}; with 1 or 0 it is drawn and takes {3, 1, 2, 3}
        // instead. The unset front group shows as {8, 0, 0, 0} when front faces are culled.
        state.stencil[PassRenderState::BackFaces].compare = Constant(5);
        state.stencil[PassRenderState::BackFaces].operations[0] = Constant(4);
        const ResolvedRenderState resolved = ResolveRenderState(state, ValueLookupSources{});
        EXPECT_EQ(resolved.stencil.enabled, 1) << test.cull;
        EXPECT_TRUE(resolved.stencil.front == test.front) << test.cull;
        EXPECT_TRUE(resolved.stencil.back == test.back) << test.cull;
    }
}

TEST_F(PassRenderStateTest, PropertiesResolveFromTheMaterialThenTheGlobalSheet)
{
    PropertySheet material;
    PropertySheet global;
    const ShaderPropertyId cull = ShaderPropertyNameToID("_StateCull");
    const ShaderPropertyId compare = ShaderPropertyNameToID("_StateCompare");
    material.SetFloat(cull, 1.0f);
    global.SetFloat(cull, 2.0f);
    global.SetFloat(compare, 4.0f);
    PassRenderState state;
    // The 0 beside each id is not what comes out: cull is in both sheets and the material's 1
    // hides the global 2, while compare is only in the global sheet and gives 4.
    state.cullMode = ShaderStateValue{0.0f, cull};
    state.depthCompare = ShaderStateValue{0.0f, compare};
    const ResolvedRenderState resolved = ResolveRenderState(state, ValueLookupSources{&material, &global, nullptr});
    EXPECT_EQ(resolved.raster.cullMode, 1u);
    EXPECT_EQ(resolved.depth.compareFunction, 4);

    const ShaderPropertyId ids[] = {cull, compare};
    // The hash depends on the values the ids resolve to, not just on the ids. Below, a material
    // value of 5 hides the global 4, so the same two ids must hash differently.
    const uint32_t first = ComputeRenderStateHash(ids, 2, ValueLookupSources{&material, &global, nullptr});
    material.SetFloat(compare, 5.0f);
    EXPECT_NE(ComputeRenderStateHash(ids, 2, ValueLookupSources{&material, &global, nullptr}), first);
    EXPECT_EQ(ComputeRenderStateHash(ids, 0, ValueLookupSources{}), 0u);
}

TEST_F(PassRenderStateTest, PreparingAKeyTwiceMakesOneRecord)
{
    // Passes are created with new and given up through Release, not with delete.
    ShaderPassRuntime* pass = new ShaderPassRuntime(ShaderPassRuntime::KindNormal);
    // Taken as a starting count, so device calls made before this point do not disturb the
    // difference checked below.
    const size_t blends = device->CountOf(10);
    EXPECT_TRUE(pass->PrepareRenderState(7, nullptr, nullptr));
    // The result tells whether a record was made. Key 7 already has one, so the second call
    // returns false and makes no further device call.
    EXPECT_FALSE(pass->PrepareRenderState(7, nullptr, nullptr));
    EXPECT_TRUE(pass->PrepareRenderState(8, nullptr, nullptr));
    EXPECT_EQ(pass->preparedStates.Size(), 2u);
    EXPECT_EQ(device->CountOf(10) - blends, 2u);
    EXPECT_EQ(pass->GetRenderStateFor(8, nullptr, nullptr)->key, 8);
    EXPECT_EQ(pass->GetRenderStateFor(99, nullptr, nullptr)->key, 7);  // an unknown key takes the first
    pass->Release();
}

TEST_F(PassRenderStateTest, StateFromPropertiesOnlyForPropertiesTheShaderDoesNotDeclareAsFloats)
{
    PropertySheet defaults;
    const ShaderPropertyId declared = ShaderPropertyNameToID("_DeclaredCull");
    const ShaderPropertyId undeclared = ShaderPropertyNameToID("_UndeclaredBlend");
    defaults.SetFloat(declared, 2.0f);
    // The declared id is already in the list, which lets the last check show that collecting does
    // not add it twice.
    std::vector<ShaderPropertyId> used = {declared};
    ShaderPassRuntime* pass = new ShaderPassRuntime(ShaderPassRuntime::KindNormal);
    pass->state.cullMode = ShaderStateValue{0, declared};
    pass->CollectStateProperties(&defaults, used);
    // The property has a float default, so the flag stays 0, yet it is still recorded among the
    // pass's state properties.
    EXPECT_EQ(pass->stateFromProperties, 0);
    EXPECT_EQ(pass->stateProperties.size(), 1u);
    // This id has no entry in the defaults sheet. That one property is enough to raise the flag,
    // and its id is appended to the used list.
    pass->state.targets[0].sourceColor = ShaderStateValue{0, undeclared};
    pass->CollectStateProperties(&defaults, used);
    EXPECT_EQ(pass->stateFromProperties, 1);
    EXPECT_EQ(used, (std::vector<ShaderPropertyId>{declared, undeclared}));
    pass->Release();
}

TEST_F(PassRenderStateTest, BlendSupportFollowsTheCapabilities)
{
    struct Case {
        const char* what;
        uint8_t separateAlpha;
        float colorOperation;
        float alphaOperation;
        int32_t needed;  // the support byte the case needs, -1 none
        bool supported;
    };
    // The second and third rows differ only in separate alpha, which alone turns the answer from
    // false to true. The row with 22 and 0 is refused even though separate alpha and advanced
    // blending are both on. A negative needed value, -1 or -2, switches on no support byte.
    const Case cases[] = {
        {"same operations", 0, 0, 0, -1, true},
        {"alpha differs without separate alpha", 0, 0, 1, BlendSupportSubtract, false},
        {"alpha differs with separate alpha", 1, 0, 1, BlendSupportSubtract, true},
        {"subtract without support", 1, 1, 1, -2, false},
        {"min and max", 1, 3, 3, BlendSupportMinMax, true},
        {"logical", 1, 7, 7, BlendSupportLogical, true},
        {"advanced needs alpha to match", 1, 22, 0, BlendSupportAdvanced, false},
        {"advanced", 1, 22, 22, BlendSupportAdvanced, true},
    };
    for (const Case& test : cases) {
        GraphicsCaps& caps = GetGraphicsCaps();
        // The capabilities outlive a round of the loop, so support granted to one case must be
        // wiped before the next.
        for (uint8_t& byte : caps.blendSupport)
            byte = 0;
        caps.blendSupport[BlendSupportSeparateAlpha] = test.separateAlpha;
        if (test.needed >= 0)
            caps.blendSupport[test.needed] = 1;
        ShaderPassRuntime* pass = new ShaderPassRuntime(ShaderPassRuntime::KindNormal);
        pass->state.targets[0].colorOperation = Constant(test.colorOperation);
        pass->state.targets[0].alphaOperation = Constant(test.alphaOperation);
        // The pass is prepared under this case's capabilities before it is asked about support.
        pass->PrepareRenderState(0, nullptr, nullptr);
        EXPECT_EQ(pass->IsBlendSupported(), test.supported) << test.what;
        // The unsupported mark overrides the blend test, also in the rows that were just accepted.
        pass->unsupported = 1;
        EXPECT_FALSE(pass->IsBlendSupported()) << test.what;
        pass->Release();
    }
}

TEST_F(PassRenderStateTest, LookupsReadBuiltinsSheetsAndDefaultsInOrder)
{
    PropertySheet material;
    PropertySheet global;
    const ValueLookupSources sources{&material, &global, &device->GetBuiltinValues()};
    // This id is built from a tag and a slot number instead of a name, and the lookup takes slot 5
    // from it. The material holds 7s under the same id, but the built-in 42 is found first.
    const auto builtinVector = ShaderPropertyId(ShaderPropertyTag::Vector | 5u);
    device->GetBuiltinValues().vectors[5][0] = 42.0f;
    const float sheetValue[4] = {7, 7, 7, 7};
    material.SetVector(builtinVector, sheetValue);
    ValueSource source;
    EXPECT_EQ(LookupVectorValue(sources, builtinVector, &source).values[0], 42.0f);
    EXPECT_EQ(source.source, ValueSourceCode::Builtin);
    EXPECT_EQ(source.index, 5);

    // Two kinds of miss are told apart: a real id that no source holds gives NotFound, while the
    // id for no property gives NoProperty along with the default float.
    LookupFloatValue(sources, ShaderPropertyNameToID("_NowhereFloat"), &source);
    EXPECT_EQ(source.source, ValueSourceCode::NotFound);
    EXPECT_EQ(LookupFloatValue(sources, NoShaderPropertyId, &source).values[0], DefaultLookupFloat);
    EXPECT_EQ(source.source, ValueSourceCode::NoProperty);

    const ShaderPropertyId shared = ShaderPropertyNameToID("_SharedFloat");
    // Put in first so that the shared float sits at position 1, which shows that the reported
    // index is the entry's place in its sheet.
    global.SetFloat(ShaderPropertyNameToID("_Other"), 1.0f);
    global.SetFloat(shared, 3.0f);
    EXPECT_EQ(LookupFloatValue(sources, shared, &source).values[0], 3.0f);
    EXPECT_EQ(source.source, ValueSourceCode::GlobalSheet);
    EXPECT_EQ(source.index, 1);
    material.SetFloat(shared, 2.0f);
    EXPECT_EQ(LookupFloatValue(sources, shared, &source).values[0], 2.0f);
    EXPECT_EQ(source.source, ValueSourceCode::MaterialSheet);
}

TEST_F(PassRenderStateTest, ATextureOfTheWrongDimensionFallsThroughToDefaults)
{
    PropertySheet material;
    PropertySheet global;
    const ValueLookupSources sources{&material, &global, &device->GetBuiltinValues()};
    const ShaderPropertyId id = ShaderPropertyNameToID("_Volume");
    const auto builtin = ShaderPropertyId(ShaderPropertyTag::Texture | 4u);
    // The entry holds a two-dimensional texture and also names built-in slot 4 as its fallback. A
    // request for dimension 2 gets texture 7; one for dimension 3 cannot use it and moves on to
    // the slot.
    PropertyTextureEntry entry;
    entry.textureId = 7;
    entry.dimension = 2;
    entry.defaultBuiltin = builtin;
    material.SetTextureEntry(id, entry);
    BuiltinTextureSlot& slot = device->GetBuiltinValues().textures[4];
    // The first word is the texture id and the second its dimension, so the slot answers a request
    // for dimension 3 with texture 9.
    slot.words[0] = 9;
    slot.words[1] = 3;
    // The default textures are shared beyond this fixture, so the old id is kept and put back at
    // the end.
    const uint32_t savedDefault = DefaultTextures::GetId(3);
    DefaultTextures::SetId(3, 55);

    ValueSource source;
    EXPECT_EQ(LookupTextureValue(sources, id, 2, &source).textureId, 7u);
    EXPECT_EQ(source.source, ValueSourceCode::MaterialSheet);
    EXPECT_EQ(LookupTextureValue(sources, id, 3, &source).textureId, 9u);
    EXPECT_EQ(source.source, ValueSourceCode::Builtin);
    // An id of 0 makes the slot count as empty, and the search goes on to the global sheet, where
    // texture 11 has the right dimension.
    slot.words[0] = 0;
    global.SetTextureRaw(id, 11, 3);
    EXPECT_EQ(LookupTextureValue(sources, id, 3, &source).textureId, 11u);
    EXPECT_EQ(source.source, ValueSourceCode::GlobalSheet);
    // Without a global sheet nothing matches dimension 3. The caller still gets a usable texture,
    // the default 55 for that dimension, but the source says NotFound.
    const ValueLookupSources materialOnly{&material, nullptr, &device->GetBuiltinValues()};
    const LookedUpTexture fallback = LookupTextureValue(materialOnly, id, 3, &source);
    EXPECT_EQ(fallback.textureId, 55u);
    EXPECT_EQ(fallback.dimension, 3);
    EXPECT_EQ(source.source, ValueSourceCode::NotFound);
    DefaultTextures::SetId(3, savedDefault);
}

}  // namespace
