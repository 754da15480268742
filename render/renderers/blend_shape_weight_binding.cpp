/*
 * Lets animation curves read and write blend-shape weights through a generic binding. BindByName
 * reduces an attribute to a hash, GetValueType resolves that hash to a channel index on the
 * target's mesh, and GetValue and SetValue then work by index with no name lookup. The static text
 * helpers go the other way, from an index to a name.
 */
#include "render/renderers/blend_shape_weight_binding.h"

#include <cstdlib>
#include <cstring>

#include "core/hash/crc32.h"
#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "core/text/format_string.h"
#include "graphics/mesh/blend_shapes.h"
#include "graphics/mesh/mesh.h"
#include "render/renderers/skinned_mesh_renderer.h"

namespace {

// The one registered instance, or null; it makes a second Register do nothing.
BlendShapeWeightBinding* installed = nullptr;

SkinnedMeshRenderer* SkinnedOf(NativeObject* target)
{
    return target != nullptr && target->IsDerivedFrom(SkinnedMeshRenderer::typeRecord)
               ? static_cast<SkinnedMeshRenderer*>(target)
               : nullptr;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

void BlendShapeWeightBinding::Register()
{
    AnimationBindingRegistry* registry = GetAnimationInterface();
    if (registry == nullptr || installed != nullptr)
        return;
    installed = NewLabelled<BlendShapeWeightBinding>(Label25);
    registry->RegisterGenericBinding(SkinnedMeshRenderer::PersistentId, BindingKind, installed);
}

void BlendShapeWeightBinding::Unregister()
{
    // Freed under the label it was allocated with; clearing the pointer afterwards lets a later
    // Register make a new instance.
    if (installed != nullptr)
        DeleteLabelled(installed, Label25);
    installed = nullptr;
}

bool BlendShapeWeightBinding::BindByName(const CoreString& attributeName, uint8_t flags, AnimationBindingRecord& record)
{
    if (flags != 0 || !StartsWith(attributeName.c_str(), NamePrefix))
        return false;
    // The hash covers only the part after the prefix: "blendShape.Smile" is keyed by the CRC of
    // "Smile".
    record.attributeHash = Crc32OfCString(attributeName.c_str() + std::strlen(NamePrefix));
    return true;
}

int32_t BlendShapeWeightBinding::GetValueType(NativeObject* target, const AnimationBindingRecord& record,
                                              int32_t& bindingIndex)
{
    SkinnedMeshRenderer* renderer = SkinnedOf(target);
    const Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    // A weight is a float, so a curve of object references is refused along with a target that has
    // no mesh.
    if (mesh == nullptr || record.isObjectRefCurve != 0)
        return BindingValueTypeRefused;
    const int32_t channel = BlendShapes::FindChannelByHash(mesh->blendShapes, record.attributeHash);
    if (channel < 0)
        return BindingValueTypeRefused;
    // Written only on success; a refused binding leaves the caller's index as it was.
    bindingIndex = channel;
    return BindingValueTypeFloat;
}

float BlendShapeWeightBinding::GetValue(const BoundProperty& property)
{
    const SkinnedMeshRenderer* renderer = SkinnedOf(property.target);
    return renderer != nullptr ? renderer->GetBlendShapeWeight(uint32_t(property.bindingIndex)) : 0.0f;
}

void BlendShapeWeightBinding::SetValue(const BoundProperty& property, float value)
{
    if (SkinnedMeshRenderer* renderer = SkinnedOf(property.target))
        renderer->SetBlendShapeWeight(uint32_t(property.bindingIndex), value);
}

CoreString BlendShapeWeightBinding::GetAttributeName(NativeObject* target, int32_t index)
{
    SkinnedMeshRenderer* renderer = SkinnedOf(target);
    const Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    // The negative test comes before the unsigned comparison, and both guard the name lookup
    // below.
    if (mesh == nullptr || index < 0 || uint32_t(index) >= mesh->blendShapes.GetChannelCount())
        return CoreString();
    return CoreString(NamePrefix) + mesh->GetBlendShapeName(index);
}

// With channel 2 named "Smile", "blendShapeWeights[2]" becomes "blendShape.Smile".
CoreString BlendShapeWeightBinding::ConvertIndexAttribute(NativeObject* target, const CoreString& attribute)
{
    if (!StartsWith(attribute.c_str(), IndexPrefix))
        return CoreString();
    const char* digits = attribute.c_str() + std::strlen(IndexPrefix);
    // strtol would accept leading spaces or a sign and give 0 for no digits at all, which would
    // wrongly name channel 0.
    if (*digits < '0' || *digits > '9')
        return CoreString();
    const long index = std::strtol(digits, nullptr, 10);
    // Checked before narrowing, so a huge number cannot wrap round to a valid channel.
    return index > INT32_MAX ? CoreString() : GetAttributeName(target, int32_t(index));
}

CoreString BlendShapeWeightBinding::MakeIndexAttribute(int32_t index)
{
    return FormatString("%s%d%c", IndexPrefix, index, IndexEnd);
}
