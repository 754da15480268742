/*
 * Turns the attribute paths of animation curves into 32-bit bindings and reads the bound values
 * back from a renderer. ParsePropertyPath keeps only a hash of the property name, so it also
 * registers the name; GetFloatValue relies on that registration to get from the hash back to a
 * property id. ParseMaterialIndex is separate and yields a plain slot number.
 */
#include "render/material_binding.h"

#include <string>

#include "core/hash/crc32.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_id.h"
#include "render/renderers/renderer.h"

namespace MaterialBinding {

namespace {

// The kind and component of a component letter; false for any other character.
bool ComponentOfLetter(char letter, Kind& kind, uint32_t& component)
{
    constexpr std::string_view ColorLetters = "rgba";
    constexpr std::string_view VectorLetters = "xyzw";
    if (const size_t at = ColorLetters.find(letter); at != std::string_view::npos) {
        kind = Kind::Color;
        component = uint32_t(at);
        return true;
    }
    if (const size_t at = VectorLetters.find(letter); at != std::string_view::npos) {
        kind = Kind::Vector;
        component = uint32_t(at);
        return true;
    }
    return false;
}

// The name as the hash and the property registry take it: NUL-terminated, and cut at a NUL
// inside the path, as a C text would be.
std::string TerminatedName(std::string_view name) { return std::string(name.substr(0, name.find('\0'))); }

// The property block's entry of kind whose name hashes to the key; -1 when none.
int32_t FindByNameHash(const PropertySheet& sheet, int32_t kind, uint32_t nameHash)
{
    // The sheet stores property ids, not hashes, so each entry's name is looked up and hashed. The
    // search is linear and the first match wins.
    for (int32_t position = sheet.KindBegin(kind); position < sheet.KindEnd(kind); ++position)
        if (ShaderPropertyNameHash(ShaderPropertyIDToName(sheet.IdAt(position))) == nameHash)
            return position;
    return -1;
}

}  // namespace

bool ParsePropertyPath(std::string_view path, bool isObjectCurve, uint32_t& binding)
{
    // substr clamps to the text, so a path shorter than the prefix simply compares unequal.
    if (isObjectCurve || path.substr(0, PropertyPathPrefix.size()) != PropertyPathPrefix)
        return false;
    const std::string_view part = path.substr(PropertyPathPrefix.size());
    const size_t dot = part.find('.');
    if (dot == std::string_view::npos) {
        const std::string name = TerminatedName(part);
        // Called for its effect of registering the name; the id itself is not needed here.
        ShaderPropertyNameToID(name);
        binding = MakeBindingId(ShaderPropertyNameHash(name.c_str()), Kind::Float, 0);
        return true;
    }
    Kind kind = Kind::Float;
    uint32_t component = 0;
    // Exactly one letter may follow the first dot. In "material._Tint.g" the part is "_Tint.g"
    // with the dot at 5 and a size of 7, which gives Color, component 1, and an id of 0x50000000
    // plus the hash bits. The check precedes the registration, so a refused path registers no
    // name.
    if (part.size() != dot + 2 || !ComponentOfLetter(part[dot + 1], kind, component))
        return false;
    const std::string name = TerminatedName(part.substr(0, dot));
    ShaderPropertyNameToID(name);
    binding = MakeBindingId(ShaderPropertyNameHash(name.c_str()), kind, component);
    return true;
}

bool ParseMaterialIndex(std::string_view path, bool isObjectCurve, uint32_t& binding)
{
    if (!isObjectCurve || path.substr(0, MaterialSlotPathPrefix.size()) != MaterialSlotPathPrefix)
        return false;
    const size_t open = path.find('[');
    if (open == std::string_view::npos || path.find(']', open) == std::string_view::npos)
        return false;
    // The decimal number right after the first '['; none (or one past 31 bits) is the -1 of
    // a failed parse.
    uint64_t index = 0;
    size_t at = open + 1;
    for (; at < path.size() && path[at] >= '0' && path[at] <= '9'; ++at) {
        // The limit is tested after each digit, so the 64-bit value cannot overflow however long
        // the number is. "materials.Array.data[12]" gives 12; 2147483648 is refused.
        index = index * 10 + uint64_t(path[at] - '0');
        if (index > uint64_t(INT32_MAX))
            return false;
    }
    if (at == open + 1)
        return false;
    binding = uint32_t(index);
    return true;
}

float GetFloatValue(uint32_t binding, const Renderer& renderer)
{
    const Kind kind = BindingKind(binding);
    const uint32_t nameHash = BindingNameHash(binding);
    const uint32_t component = BindingComponent(binding);
    // Colors and vectors share the sheet's vector entries; only floats are stored apart.
    const int32_t sheetKind = kind == Kind::Float ? PropertyKind::Float : PropertyKind::Vector;
    if (const PropertySheet* block = renderer.propertyBlock) {
        const int32_t position = FindByNameHash(*block, sheetKind, nameHash);
        if (position >= 0) {
            if (kind == Kind::Float)
                return block->GetFloatAt(position);
            float value[4];
            block->GetVectorAt(position, value);
            return value[component];
        }
    }
    // Materials are asked by id. A hash that no registered name has cannot match any of them.
    const ShaderPropertyId id = FindShaderPropertyIdByNameHash(nameHash);
    if (id == NoShaderPropertyId)
        return 0.0f;
    for (uint32_t slot = 0; slot < renderer.GetMaterialCount(); ++slot) {
        Material* material = Material::FromInstanceId(renderer.GetMaterialRefAt(slot).instanceId);
        // An empty slot or a material without the property passes the question on to the next
        // slot.
        if (material == nullptr || !material->HasProperty(id))
            continue;
        if (kind == Kind::Float)
            return material->GetFloat(id);
        float value[4];
        material->GetVector(id, value);
        return value[component];
    }
    return 0.0f;
}

}  // namespace MaterialBinding
