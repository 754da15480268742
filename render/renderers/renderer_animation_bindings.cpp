/*
 * Lets animation curves drive a renderer's material slots, its property block values and its
 * receive-shadows option. Three long-lived binding objects are registered under the renderer
 * class's persistent id, each for a different binding kind. For the first two, GetValueType turns
 * the recorded attribute into a binding index once, and later reads and writes decode that index
 * instead of looking anything up by name. Property block writes go through the renderer's
 * copy-before-write block, rehash it and may then notify realtime lighting. Install must run while
 * the animation interface exists, and Release ends the bindings' lifetime.
 */
#include "render/renderers/renderer_animation_bindings.h"

#include "core/hash/crc32.h"
#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "graphics/shaders/property_sheet.h"
#include "objects/property_binding_table.h"
#include "graphics/shaders/shader_property_id.h"
#include "render/lighting/realtime/lighting_data_manager.h"
#include "render/renderers/renderer.h"

namespace {

// Owned here from Install to Release. A non-null materialBinding also serves as the mark that
// installation has been done.
RendererMaterialBinding* materialBinding = nullptr;
RendererPropertyBlockBinding* propertyBlockBinding = nullptr;
PropertyBindingTable* namedFloats = nullptr;

// Realtime lightmap indices that mean none.
constexpr uint16_t NoRealtimeLightmap = 0xFFFF;
constexpr uint16_t UnsetRealtimeLightmap = 0xFFFE;
// Position of the realtime entry in the node's lightmapIndices; position 0 holds the ordinary
// lightmap.
constexpr int32_t RealtimeLightmap = 1;

// The cast is unchecked, so the target must be a Renderer; registration under
// Renderer::PersistentId is what ties these bindings to that class.
Renderer& RendererOf(const BoundProperty& property) { return *static_cast<Renderer*>(property.target); }

float GetReceiveShadows(NativeObject* target)
{
    return static_cast<Renderer*>(target)->GetReceiveShadows() ? RendererBindings::OnValue : 0.0f;
}

void SetReceiveShadows(NativeObject* target, float value)
{
    // Values between the two thresholds, both included, count as off, so a curve that lands
    // slightly beside zero does not switch shadows on. NaN fails both comparisons and is off too.
    static_cast<Renderer*>(target)->SetReceiveShadows(value > RendererBindings::OffUpperThreshold ||
                                                      value < RendererBindings::OffLowerThreshold);
}

PropertyBlockAttribute::ValueKind KindOf(uint32_t attribute)
{
    return PropertyBlockAttribute::ValueKind((attribute >> PropertyBlockAttribute::KindShift) &
                                             PropertyBlockAttribute::KindMask);
}

int32_t ComponentOf(uint32_t attribute)
{
    return int32_t((attribute >> PropertyBlockAttribute::ComponentShift) & PropertyBlockAttribute::ComponentMask);
}

// The id part of a resolved attribute, sign-extended from 28 bits back to a property id.
ShaderPropertyId IdOf(uint32_t attribute)
{
    const uint32_t key = attribute & PropertyBlockAttribute::KeyMask;
    // Only the all-ones key is turned into the "no property" id; any other key is used unchanged
    // as the id.
    return key == PropertyBlockAttribute::KeyMask ? NoShaderPropertyId : ShaderPropertyId(key);
}

// The realtime lighting manager hears of a renderer whose followed emission changed.
void NoticeFollowedColor(Renderer& renderer, ShaderPropertyId id, int32_t component, const PropertySheet& block)
{
    // Testing the component first means the name is looked up only for a matching component, and a
    // colour animated through all its components notifies for just one of them.
    if (uint32_t(component) != RendererBindings::FollowedComponent ||
        id != ShaderPropertyNameToID(RendererBindings::FollowedColorName))
        return;
    // The unsigned 16-bit index widens without a sign, so "none" arrives as 65535 or 65534, never
    // as -1.
    const int32_t lightmap = renderer.GetNode().lightmapIndices[RealtimeLightmap];
    if (lightmap == NoRealtimeLightmap || lightmap == UnsetRealtimeLightmap)
        return;
    LightingDataManager* manager = LightingDataManager::Get();
    if (manager == nullptr || !block.HasProperty(id))
        return;
    manager->UpdateMaterials(renderer.GetInstanceId());
}

}  // namespace

// ======== Material slots ========

bool RendererMaterialBinding::BindByName(const CoreString&, uint8_t, AnimationBindingRecord&) { return false; }

int32_t RendererMaterialBinding::GetValueType(NativeObject*, const AnimationBindingRecord& record, int32_t& bindingIndex)
{
    // For materials the attribute is the slot number itself, not a hash of a name: attribute 2
    // drives slot 2.
    bindingIndex = int32_t(record.attributeHash);
    return BindingValueTypeMaterial;
}

void RendererMaterialBinding::SetObjectRef(const BoundProperty& property, int32_t instanceId)
{
    Renderer& renderer = RendererOf(property);
    const uint32_t slot = uint32_t(property.bindingIndex);
    // The slot is compared on every write because the material count can change after binding and
    // SetMaterialRefAt does no check of its own. A negative index becomes a huge unsigned number
    // and is dropped by the same test; the list never grows here.
    if (slot < renderer.GetMaterialCount())
        renderer.SetMaterialRefAt(instanceId, slot);
}

int32_t RendererMaterialBinding::GetObjectRef(const BoundProperty& property)
{
    const Renderer& renderer = RendererOf(property);
    const uint32_t slot = uint32_t(property.bindingIndex);
    return slot < renderer.GetMaterialCount() ? renderer.GetMaterialRefAt(slot).instanceId : 0;
}

// ======== Property block ========

uint32_t RendererPropertyBlockBinding::ResolveAttribute(uint32_t attribute)
{
    const ShaderPropertyId id = FindShaderPropertyIdByNameHash(attribute & PropertyBlockAttribute::KeyMask);
    // The name hash in the key bits is swapped for the property id while the high bits stay, so
    // KindOf and ComponentOf still work on the result. An id of -1 masks to the all-ones key,
    // which IdOf reads back as no property.
    return (attribute & PropertyBlockAttribute::HighBits) | (uint32_t(id) & PropertyBlockAttribute::KeyMask);
}

bool RendererPropertyBlockBinding::BindByName(const CoreString&, uint8_t, AnimationBindingRecord&) { return false; }

int32_t RendererPropertyBlockBinding::GetValueType(NativeObject*, const AnimationBindingRecord& record,
                                                   int32_t& bindingIndex)
{
    bindingIndex = int32_t(ResolveAttribute(record.attributeHash));
    return BindingValueTypeFloat;
}

float RendererPropertyBlockBinding::GetValue(const BoundProperty& property)
{
    const uint32_t attribute = uint32_t(property.bindingIndex);
    const PropertySheet* block = RendererOf(property).propertyBlock;
    const ShaderPropertyId id = IdOf(attribute);
    // Reading never creates a block: a renderer without one, or without the property, reports 0.
    if (block == nullptr || id == NoShaderPropertyId)
        return 0.0f;
    if (KindOf(attribute) == PropertyBlockAttribute::ValueKind::Float) {
        const int32_t at = block->Find(PropertyKind::Float, id);
        return at >= 0 ? block->GetFloatAt(at) : 0.0f;
    }
    // Every kind other than Float is read as one component of a vector.
    const int32_t at = block->Find(PropertyKind::Vector, id);
    if (at < 0)
        return 0.0f;
    float value[4] = {};
    block->GetVectorAt(at, value);
    return value[ComponentOf(attribute)];
}

void RendererPropertyBlockBinding::SetValue(const BoundProperty& property, float value)
{
    Renderer& renderer = RendererOf(property);
    // Fetched anew for each write, since a block shared with render nodes is replaced by a copy
    // first. When memory runs out the write is dropped.
    PropertySheet* block = renderer.GetPropertyBlockForWrite();
    if (block == nullptr)
        return;
    const uint32_t attribute = uint32_t(property.bindingIndex);
    const ShaderPropertyId id = IdOf(attribute);
    const int32_t component = ComponentOf(attribute);
    switch (KindOf(attribute)) {
    case PropertyBlockAttribute::ValueKind::Float:
        block->SetFloat(id, value);
        break;
    case PropertyBlockAttribute::ValueKind::VectorComponent:
        block->SetVectorComponent(id, component, value, RendererBindings::AbsentVector);
        break;
    case PropertyBlockAttribute::ValueKind::ColorComponent:
        // Stored like a plain vector component, but with the Colour flag on the property.
        block->SetVectorComponent(id, component, value, RendererBindings::AbsentVector, PropertyFlags::Colour);
        break;
    case PropertyBlockAttribute::ValueKind::Ignored:
        break;
    }
    // SetPropertyBlock skips its copy when the hashes match, so a stale hash here could make it
    // keep the animated values.
    block->ComputeHash();
    NoticeFollowedColor(renderer, id, component, *block);
}

// ======== Installation ========

void RendererBindings::Install()
{
    AnimationBindingRegistry* registry = GetAnimationInterface();
    // Without a registry nothing is created, so a later call can still install; a repeated call
    // does nothing.
    if (registry == nullptr || materialBinding != nullptr)
        return;
    materialBinding = NewLabelled<RendererMaterialBinding>(Label25);
    registry->RegisterGenericBinding(Renderer::PersistentId, RendererBindingKind::MaterialSlot, materialBinding);
    propertyBlockBinding = NewLabelled<RendererPropertyBlockBinding>(Label25);
    registry->RegisterGenericBinding(Renderer::PersistentId, RendererBindingKind::PropertyBlock, propertyBlockBinding);
    namedFloats = NewLabelled<PropertyBindingTable>(Label25);
    namedFloats->Register(ReceiveShadowsName, BindingValueTypeBoolean, &GetReceiveShadows, &SetReceiveShadows);
    registry->RegisterGenericBinding(Renderer::PersistentId, RendererBindingKind::NamedFloat, namedFloats);
}

void RendererBindings::Release()
{
    if (materialBinding != nullptr)
        DeleteLabelled(materialBinding, Label25);
    if (propertyBlockBinding != nullptr)
        DeleteLabelled(propertyBlockBinding, Label25);
    if (namedFloats != nullptr)
        DeleteLabelled(namedFloats, Label25);
    // Clearing the pointers keeps a second Release from deleting twice and lets Install build a
    // new set.
    materialBinding = nullptr;
    propertyBlockBinding = nullptr;
    namedFloats = nullptr;
}
