/*
 * Lays out, checks and fills the property sheet that carries the wind values to shaders, in a full
 * or a simple layout. Setup fixes the order of the entries; Fill and CopySimple then overwrite the
 * value block by float offset, so their offsets hold only while that order does. HasLayout guards
 * this: Fill sets the sheet up again when it does not match, and CopySimple reads its source only
 * when that is full. Both writers end with RehashValues, because Fill later relies on the hash to
 * skip a sheet that is already zero.
 */
#include "modules/terrain/wind/wind_shader_properties.h"

#include <cstring>

#include "graphics/materials/material.h"
#include "graphics/shaders/property_sheet.h"
#include "modules/terrain/wind/wind_manager.h"
#include "modules/terrain/wind/wind_state.h"

namespace WindShaderProperties {

namespace {

constexpr const char* VectorNames[FullVectorCount] = {
    "_WindVector0", "_WindVector1", "_WindVector2",  "_WindVector3",  "_WindVector4",
    "_WindVector5", "_WindVector6", "_WindVector7",  "_WindVector8",  "_WindVector9",
    "_WindVector10", "_WindVector11", "_WindVector12", "_WindVector13", "_WindVector14",
};

const StaticShaderPropertyId windEnabled{WindEnabledName};
// Entry k must be built from VectorNames[k]: WindVectorId passes both to Resolve at the same
// index, and the name is the fallback for the id.
const StaticShaderPropertyId vectorIds[FullVectorCount] = {
    StaticShaderPropertyId{VectorNames[0]},  StaticShaderPropertyId{VectorNames[1]},
    StaticShaderPropertyId{VectorNames[2]},  StaticShaderPropertyId{VectorNames[3]},
    StaticShaderPropertyId{VectorNames[4]},  StaticShaderPropertyId{VectorNames[5]},
    StaticShaderPropertyId{VectorNames[6]},  StaticShaderPropertyId{VectorNames[7]},
    StaticShaderPropertyId{VectorNames[8]},  StaticShaderPropertyId{VectorNames[9]},
    StaticShaderPropertyId{VectorNames[10]}, StaticShaderPropertyId{VectorNames[11]},
    StaticShaderPropertyId{VectorNames[12]}, StaticShaderPropertyId{VectorNames[13]},
    StaticShaderPropertyId{VectorNames[14]},
};

// Made before the id registry started, a static id still reads -1: convert at first use.
ShaderPropertyId Resolve(const StaticShaderPropertyId& id, const char* name)
{
    const ShaderPropertyId value = id.Get();
    return value != NoShaderPropertyId ? value : ShaderPropertyNameToID(name);
}

// Whether the sheet holds exactly the layout of the variant.
bool HasLayout(const PropertySheet& sheet, bool simple)
{
    // Full means 16 entries and 61 x 4 = 244 bytes; simple means 4 entries and 13 x 4 = 52 bytes.
    const uint32_t vectors = simple ? SimpleVectorCount : FullVectorCount;
    if (sheet.EntryCount() != vectors + 1 || sheet.ValueByteCount() != FloatCount(simple) * sizeof(float))
        return false;
    if (sheet.KindEnd(PropertyKind::Float) - sheet.KindBegin(PropertyKind::Float) != 1 ||
        sheet.IdAt(sheet.KindBegin(PropertyKind::Float)) != WindEnabledId())
        return false;
    // The last vector tells the sets apart: wind vector 14 for full, 6 for simple. The ids before
    // it are not compared.
    const int32_t last = simple ? SimpleVectors[SimpleVectorCount - 1] : int32_t(FullVectorCount - 1);
    return sheet.KindEnd(PropertyKind::Vector) - sheet.KindBegin(PropertyKind::Vector) == int32_t(vectors) &&
           sheet.IdAt(sheet.KindEnd(PropertyKind::Vector) - 1) == WindVectorId(last);
}

}  // namespace

ShaderPropertyId WindEnabledId() { return Resolve(windEnabled, WindEnabledName); }

bool MaterialWantsWind(Material* material)
{
    const ShaderPropertyId id = WindEnabledId();
    return material != nullptr && material->HasProperty(id) && material->GetFloat(id) != 0.0f;
}

ShaderPropertyId WindVectorId(int32_t index)
{
    // Keeps both arrays from being read out of bounds, as an index of -1 or 15 would do.
    if (index < 0 || index >= int32_t(FullVectorCount))
        return NoShaderPropertyId;
    return Resolve(vectorIds[index], VectorNames[index]);
}

void Setup(PropertySheet& sheet, bool simple)
{
    sheet.Clear();
    const uint32_t vectors = simple ? SimpleVectorCount : FullVectorCount;
    sheet.Reserve(vectors + 1);
    sheet.ReserveValueBytes(FloatCount(simple) * sizeof(float));
    // The float goes in first and the vectors follow in ascending order, which the offsets in Fill
    // depend on. KnownAbsent holds because the sheet was just cleared and each id is added once.
    sheet.SetFloat(WindEnabledId(), 0.0f, PropertyFlags::KnownAbsent);
    const float zero[4] = {};
    for (uint32_t index = 0; index < vectors; ++index)
        sheet.SetVector(WindVectorId(simple ? SimpleVectors[index] : int32_t(index)), zero, PropertyFlags::KnownAbsent);
}

void Fill(PropertySheet& sheet, bool simple, const WindState* state, const WindPhaseRecord& record)
{
    if (!HasLayout(sheet, simple))
        Setup(sheet, simple);
    // A sheet that is already zero keeps its values and hash. A hash of 0 does not count as a
    // match, so such a sheet is written and rehashed.
    if (state == nullptr && sheet.GetFullHash() == WindManager::ZeroSheetHash(simple) && sheet.GetFullHash() != 0)
        return;
    uint8_t* bytes = sheet.ValuesForRewrite();
    if (bytes == nullptr || sheet.ValueByteCount() != FloatCount(simple) * sizeof(float))
        return;
    // Value float k sits at byte 4 k: the float first, then vector v's components from 1 + 4 v.
    const auto put = [bytes](uint32_t index, const void* from, uint32_t floats) {
        std::memcpy(bytes + index * sizeof(float), from, floats * sizeof(float));
    };
    if (state == nullptr) {
        std::memset(bytes, 0, FloatCount(simple) * sizeof(float));
    } else if (!simple) {
        put(0, &LiveStateMarker, 1);
        put(1, state->outputs, WindState::OutputCount);
        // The outputs just copied hold the state's own phases; the record's replace them.
        // Oscillator 0 has output index 4, so its phase lands at float 1 + 4 = 5.
        for (int32_t oscillator = 0; oscillator < WindState::OscillatorCount; ++oscillator)
            put(1 + uint32_t(WindState::PhaseOutputs[oscillator]), &record.phases[oscillator], 1);
    } else {
        constexpr float zero = 0.0f;
        put(0, &LiveStateMarker, 1);
        put(1, state->Vector(0), 4);
        // In the full layout x of vector 1 is the slot of phase 0. Here it is 0, and only y, z and
        // w come from the state.
        put(5, &zero, 1);
        put(6, state->Vector(1) + 1, 3);
        put(9, state->Vector(6), 4);
    }
    sheet.RehashValues();
}

void CopySimple(PropertySheet& dst, const PropertySheet& src)
{
    // This clears dst, so src must be another sheet. If src is not full, d stays zero and dst ends
    // up all zero.
    Setup(dst, true);
    float d[SimpleFloatCount] = {};
    if (HasLayout(src, false)) {
        // Float offsets of the full layout: the float at 0, vector k at 1 + 4 k.
        const uint8_t* s = src.Values();
        std::memcpy(d, s, sizeof(float));
        std::memcpy(d + 1, s + 1 * sizeof(float), 4 * sizeof(float));
        std::memcpy(d + 5, s + 5 * sizeof(float), 4 * sizeof(float));
        d[5] = 0.0f;
        // Vector 6 starts at float 1 + 4 x 6 = 25 in the source, but is the third vector here and
        // starts at 1 + 4 x 2 = 9.
        std::memcpy(d + 9, s + 25 * sizeof(float), 4 * sizeof(float));
    }
    if (uint8_t* bytes = dst.ValuesForRewrite())
        std::memcpy(bytes, d, sizeof(d));
    dst.RehashValues();
}

}  // namespace WindShaderProperties
