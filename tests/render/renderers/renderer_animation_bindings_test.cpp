// The renderer's animation bindings (material slots, property-block values, named floats) and
// the skinned renderer's blend-shape weight binding, reached through a registry that records
// what the classes register.

#include "render/renderers/renderer_animation_bindings.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "core/hash/crc32.h"
#include "core/services/module_interface_slots.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_id.h"
#include "render/lighting/realtime/lighting_data_manager.h"
#include "render/renderers/blend_shape_weight_binding.h"
#include "tests/render/renderers/skinned_mesh_renderer_test_support.h"

namespace {

struct RecordingRegistry : AnimationBindingRegistry {
    // A second registration under the same class and kind replaces the first. The registry keeps
    // the bare pointer and never deletes it.
    void RegisterGenericBinding(int32_t classId, int32_t bindingKind, PropertyBinding* binding) override
    {
        bindings[{classId, bindingKind}] = binding;
    }
    // Looks up with find rather than the map's operator[], so asking for a missing pair gives null
    // and adds no entry.
    PropertyBinding* Find(int32_t classId, int32_t kind) const
    {
        const auto found = bindings.find({classId, kind});
        return found != bindings.end() ? found->second : nullptr;
    }
    std::map<std::pair<int32_t, int32_t>, PropertyBinding*> bindings;
};

// Counts the material notices and keeps the id from the latest, so a test can tell how often and
// for which renderer the manager was called.
struct CountingLightingManager : LightingDataManager {
    bool UpdateMaterials(int32_t instanceId) override
    {
        ++notices;
        lastId = instanceId;
        return true;
    }
    int32_t notices = 0;
    int32_t lastId = 0;
};

// Puts the recording registry in place of the animation module for the length of one test. The
// registry is a member, so the global interface must not point at it once the fixture is gone.
class RendererBindingsTest : public SkinnedMeshRendererTest {
protected:
    // The interface has to be set before the classes register their bindings, or Find would have
    // nothing to return.
    void BeforeClassInitialise() override { SetAnimationInterface(&registry); }
    void TearDown() override
    {
        // The base fixture is taken down while the interface still points at a live registry, and
        // the pointer is cleared only afterwards.
        SkinnedMeshRendererTest::TearDown();
        SetAnimationInterface(nullptr);
    }
    // The binding of kind on target for attribute, resolved as the animation module does.
    BoundProperty Bind(int32_t classId, int32_t kind, NativeObject* target, uint32_t attribute)
    {
        BoundProperty property;
        property.binder = registry.Find(classId, kind);
        property.target = target;
        AnimationBindingRecord record;
        record.attributeHash = attribute;
        // A failed expectation does not leave the function, so the null check below is still
        // needed before the binder is called.
        EXPECT_NE(property.binder, nullptr);
        if (property.binder != nullptr)
            property.binder->GetValueType(target, record, property.bindingIndex);
        return property;
    }
    // Packs a property-block attribute: the masked CRC of the name, the component number and the
    // value kind, each shifted to its own place. For the y of a vector the component is 1. The
    // mask drops the top bits of the CRC, which leaves room for the other two parts.
    static uint32_t BlockAttribute(const char* name, PropertyBlockAttribute::ValueKind kind, uint32_t component)
    {
        return (Crc32OfCString(name) & PropertyBlockAttribute::KeyMask) |
               (component << PropertyBlockAttribute::ComponentShift) |
               (uint32_t(kind) << PropertyBlockAttribute::KindShift);
    }
    RecordingRegistry registry;
};

// The first three kinds are registered under the renderer base's id and the blend-shape weights
// under the skinned renderer's own, so a lookup needs the right class id as well as the kind.
TEST_F(RendererBindingsTest, TheRendererBaseAndTheSkinnedRendererRegisterTheirBindings)
{
    EXPECT_NE(registry.Find(Renderer::PersistentId, RendererBindingKind::MaterialSlot), nullptr);
    EXPECT_NE(registry.Find(Renderer::PersistentId, RendererBindingKind::PropertyBlock), nullptr);
    EXPECT_NE(registry.Find(Renderer::PersistentId, RendererBindingKind::NamedFloat), nullptr);
    EXPECT_NE(registry.Find(SkinnedMeshRenderer::PersistentId, BlendShapeWeightBinding::BindingKind), nullptr);
}

TEST_F(RendererBindingsTest, AMaterialSlotAtTheMaterialCountReadsZeroAndIsIgnored)
{
    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    renderer->SetMaterialCount(2);
    renderer->SetMaterialRefAt(77, 1);
    // The attribute of a material slot is the slot number itself. With two materials, 1 is the
    // last slot and 2 is the first one past the end.
    const BoundProperty inside = Bind(Renderer::PersistentId, RendererBindingKind::MaterialSlot, renderer, 1);
    const BoundProperty past = Bind(Renderer::PersistentId, RendererBindingKind::MaterialSlot, renderer, 2);
    EXPECT_EQ(inside.binder->GetObjectRef(inside), 77);
    inside.binder->SetObjectRef(inside, 88);
    EXPECT_EQ(renderer->GetMaterialRefAt(1).instanceId, 88);
    EXPECT_EQ(past.binder->GetObjectRef(past), 0);
    past.binder->SetObjectRef(past, 99);
    // Writing past the end must not grow the list, so the count is still 2 after the write of 99.
    EXPECT_EQ(renderer->GetMaterialCount(), 2u);
    AnimationBindingRecord record;
    int32_t index = -1;
    EXPECT_EQ(inside.binder->GetValueType(renderer, record, index), BindingValueTypeMaterial);
}

TEST_F(RendererBindingsTest, PropertyBlockValuesBySetKindAndTheIgnoredKindStillUnsharesTheBlock)
{
    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    const ShaderPropertyId glow = ShaderPropertyNameToID("_Glow");
    const ShaderPropertyId tint = ShaderPropertyNameToID("_Tint");
    const BoundProperty glowFloat =
        Bind(Renderer::PersistentId, RendererBindingKind::PropertyBlock, renderer,
             BlockAttribute("_Glow", PropertyBlockAttribute::ValueKind::Float, 0));
    // The first write through the binding gives the renderer its block. The assertion after it
    // stops the test before a null block is used.
    glowFloat.binder->SetValue(glowFloat, 2.5f);
    ASSERT_NE(renderer->propertyBlock, nullptr);
    EXPECT_EQ(glowFloat.binder->GetValue(glowFloat), 2.5f);
    const BoundProperty tintY = Bind(Renderer::PersistentId, RendererBindingKind::PropertyBlock, renderer,
                                     BlockAttribute("_Tint", PropertyBlockAttribute::ValueKind::VectorComponent, 1));
    tintY.binder->SetValue(tintY, 0.75f);
    float value[4] = {};
    renderer->propertyBlock->GetVectorAt(renderer->propertyBlock->FindVector(tint), value);
    // Only y was written. The components a clip has not set come from AbsentVector, so x is
    // compared with that constant and not with a literal.
    EXPECT_EQ(value[0], RendererBindings::AbsentVector[0]);
    EXPECT_EQ(value[1], 0.75f);

    // A node shares the block: an ignored-kind write still takes a copy and rehashes it, and
    // sets nothing.
    PropertySheet* shared = renderer->propertyBlock;
    // The extra reference makes the block shared, which is what forces the next write to take a
    // copy. It also keeps the old block alive, so the pointer comparison below is meaningful.
    shared->AddRef();
    const BoundProperty ignored = Bind(Renderer::PersistentId, RendererBindingKind::PropertyBlock, renderer,
                                       BlockAttribute("_Other", PropertyBlockAttribute::ValueKind::Ignored, 0));
    ignored.binder->SetValue(ignored, 9.0f);
    EXPECT_NE(renderer->propertyBlock, shared);
    EXPECT_FALSE(renderer->propertyBlock->HasProperty(ShaderPropertyNameToID("_Other")));
    EXPECT_TRUE(renderer->propertyBlock->HasProperty(glow));
    // The stored hash is read before ComputeHash runs. Equal values show it was already up to date
    // after the ignored write; in the other order the check would prove nothing.
    const uint32_t hash = renderer->propertyBlock->GetFullHash();
    EXPECT_EQ(renderer->propertyBlock->ComputeHash(), hash) << "the hash was recomputed";
    shared->Release();
}

TEST_F(RendererBindingsTest, OnlyTheBlueComponentOfTheFollowedColourTellsTheRealtimeLightingManager)
{
    // Clips find a property by its name key among the names converted so far.
    ShaderPropertyNameToID(RendererBindings::FollowedColorName);
    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    CountingLightingManager manager;
    // The slot is global, so the earlier manager is kept and put back at the end, before the local
    // one goes out of scope.
    LightingDataManager* saved = GetLightingDataManagerSlot();
    SetLightingDataManagerSlot(&manager);
    // Binds one colour component by number: 0 and 1 are the ones that stay silent, 2 is blue.
    const auto component = [&](uint32_t index) {
        return Bind(Renderer::PersistentId, RendererBindingKind::PropertyBlock, renderer,
                    BlockAttribute(RendererBindings::FollowedColorName, PropertyBlockAttribute::ValueKind::ColorComponent,
                                   index));
    };
    // Without a realtime lightmap nobody is told.
    const BoundProperty blue = component(2);
    blue.binder->SetValue(blue, 1.0f);
    EXPECT_EQ(manager.notices, 0);

    // Lightmap index 1 is the realtime one. Setting it to 3 gives the renderer a realtime
    // lightmap, the condition the writes above lacked.
    renderer->SetLightmapIndex(3, 1);
    for (uint32_t index : {0u, 1u}) {
        const BoundProperty other = component(index);
        other.binder->SetValue(other, 0.5f);
    }
    EXPECT_EQ(manager.notices, 0);
    // An animated colour arrives as separate component writes. Telling the manager on blue alone
    // gives one notice for a full colour instead of one per component, so two blue writes give two
    // notices.
    blue.binder->SetValue(blue, 0.25f);
    blue.binder->SetValue(blue, 0.5f);
    EXPECT_EQ(manager.notices, 2) << "once per set";
    EXPECT_EQ(manager.lastId, renderer->GetInstanceId());
    SetLightingDataManagerSlot(saved);
}

// The name is never converted to an id here, so its key finds no match. The low bits then become
// 0x0FFFFFFF, while the kind (Float) and component 3 in the high bits come through unchanged.
TEST_F(RendererBindingsTest, ANameKeyMatchingNoPropertyResolvesToTheMaskedNoneAndKeepsItsHighBits)
{
    const uint32_t attribute = BlockAttribute("_NeverConverted_Name", PropertyBlockAttribute::ValueKind::Float, 3);
    const uint32_t resolved = RendererPropertyBlockBinding::ResolveAttribute(attribute);
    EXPECT_EQ(resolved & PropertyBlockAttribute::KeyMask, 0x0FFFFFFFu);
    EXPECT_EQ(resolved & PropertyBlockAttribute::HighBits, attribute & PropertyBlockAttribute::HighBits);
}

TEST_F(RendererBindingsTest, ReceiveShadowsIsANamedFloatOutsideTheOffRange)
{
    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    PropertyBinding* table = registry.Find(Renderer::PersistentId, RendererBindingKind::NamedFloat);
    AnimationBindingRecord record;
    // BindByName fills the record that GetValueType reads next, so it must succeed before the rest
    // makes sense. The name it does not know, castShadows, is refused.
    ASSERT_TRUE(table->BindByName(RendererBindings::ReceiveShadowsName, 0, record));
    EXPECT_FALSE(table->BindByName("castShadows", 0, record));
    BoundProperty property;
    property.target = renderer;
    EXPECT_EQ(table->GetValueType(renderer, record, property.bindingIndex), BindingValueTypeBoolean);
    // The size of the value decides and not its sign: -0.5 is on, while 0.0005 falls in the off
    // range and 0.002 lies outside it. Reading back gives OnValue or 0, not the number written.
    const struct {
        float value;
        bool on;
    } cases[] = {{1.0f, true}, {0.0f, false}, {-0.5f, true}, {0.0005f, false}, {0.002f, true}};
    for (const auto& test : cases) {
        table->SetValue(property, test.value);
        EXPECT_EQ(renderer->GetReceiveShadows(), test.on) << test.value;
        EXPECT_EQ(table->GetValue(property), test.on ? RendererBindings::OnValue : 0.0f);
    }
}

TEST_F(RendererBindingsTest, BlendShapeAttributesBindByChannelNameAndIndexFormsConvert)
{
    Mesh* mesh = MakeArmMesh();
    AddBlendShapes(*mesh);
    mesh->blendShapes.channels.pop_back();  // two channels: lift, bulge
    SkinnedMeshRenderer* renderer = MakeRenderer(mesh);
    PropertyBinding* binding = registry.Find(SkinnedMeshRenderer::PersistentId, BlendShapeWeightBinding::BindingKind);
    ASSERT_NE(binding, nullptr);

    // With two channels the valid indices are 0 and 1. Index 3 converts to an empty name, and
    // index 1 to the prefix followed by bulge.
    EXPECT_EQ(BlendShapeWeightBinding::ConvertIndexAttribute(renderer, BlendShapeWeightBinding::MakeIndexAttribute(3)),
              "");
    EXPECT_EQ(BlendShapeWeightBinding::ConvertIndexAttribute(renderer, BlendShapeWeightBinding::MakeIndexAttribute(1)),
              CoreString(BlendShapeWeightBinding::NamePrefix) + "bulge");
    // A plain channel name is not an index form, so it converts to nothing as well.
    EXPECT_EQ(BlendShapeWeightBinding::ConvertIndexAttribute(renderer, "bulge"), "");

    AnimationBindingRecord record;
    EXPECT_FALSE(binding->BindByName("bulge", 0, record)) << "no prefix";
    // The same prefixed name is refused when the second argument is 1 and accepted with 0 on the
    // next line.
    EXPECT_FALSE(binding->BindByName(CoreString(BlendShapeWeightBinding::NamePrefix) + "bulge", 1, record));
    ASSERT_TRUE(binding->BindByName(CoreString(BlendShapeWeightBinding::NamePrefix) + "bulge", 0, record));
    BoundProperty property;
    property.target = renderer;
    EXPECT_EQ(binding->GetValueType(renderer, record, property.bindingIndex), BindingValueTypeFloat);
    // Bulge is the second of the two channels, so the name's hash resolves to index 1, which the
    // set and get below use.
    EXPECT_EQ(property.bindingIndex, 1);

    // Never set: the weights grow to the channel count with zeros, then the one is stored.
    EXPECT_EQ(renderer->GetBlendShapeWeights().Size(), 0u);
    binding->SetValue(property, 40.0f);
    ASSERT_EQ(renderer->GetBlendShapeWeights().Size(), 2u);
    EXPECT_EQ(renderer->GetBlendShapeWeights()[0], 0.0f);
    EXPECT_EQ(binding->GetValue(property), 40.0f);

    // Exactly the prefix: the key of the empty name, bound only by an empty-named channel.
    ASSERT_TRUE(binding->BindByName(BlendShapeWeightBinding::NamePrefix, 0, record));
    EXPECT_EQ(record.attributeHash, Crc32OfCString(""));
    int32_t index = -1;
    EXPECT_EQ(binding->GetValueType(renderer, record, index), BindingValueTypeRefused);
    // Renaming channel 0 to the empty name gives it the key already held in the record, so the
    // same record that was refused now binds, at index 0.
    BlendShapes::MakeChannel("", 0, 1, mesh->blendShapes.channels[0]);
    EXPECT_EQ(binding->GetValueType(renderer, record, index), BindingValueTypeFloat);
    EXPECT_EQ(index, 0);
}

}  // namespace
