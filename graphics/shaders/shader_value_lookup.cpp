/*
 * Picks the value that a shader parameter or render state receives and notes which source supplied
 * it. The float, vector and matrix lookups differ only in the kind they hand to Lookup, while
 * textures run through LookupTextureInSheets and buffers have a loop of their own that reads just
 * the two sheets. Numeric answers are pointers into a sheet, the built-in block or a static array
 * of zeros, so they last only as long as their owner stays unchanged. The one piece of mutable
 * state is the table of default texture ids, which is atomic.
 */
#include "graphics/shaders/shader_value_lookup.h"

#include <atomic>

#include "graphics/builtin_property_tables.h"
#include "graphics/shaders/property_sheet.h"

namespace {

// Sixteen zeros cover a whole matrix, so a caller that reads a vector or matrix through the
// pointer stays inside the array although the default's count is 1.
const float DefaultValues[16] = {};
// Static storage starts at 0, which is what GetId answers until SetId stores an id.
std::atomic<uint32_t> defaultTextureIds[DefaultTextures::DimensionCount] = {};

// Lookups pass their caller's pointer straight through, and it may be null, as in
// ResolveStateFloat.
void Set(ValueSource* out, int32_t index, int32_t source)
{
    if (out != nullptr)
        *out = ValueSource{index, source};
}

// The sheets' entry of a kind, with its position in the kind's range.
bool FindInSheets(const ValueLookupSources& sources, int32_t kind, ShaderPropertyId id, LookedUpValues& values,
                  ValueSource* out)
{
    // The order of this array is the precedence: the material sheet hides the global one, and the
    // index also selects the source code reported.
    const PropertySheet* sheets[2] = {sources.material, sources.global};
    for (int32_t which = 0; which < 2; ++which) {
        const PropertySheet* sheet = sheets[which];
        if (sheet == nullptr)
            continue;
        const int32_t position = sheet->Find(kind, id);
        if (position < 0)
            continue;
        uint32_t count = 0;
        values.values = static_cast<const float*>(sheet->GetArrayValues(kind, id, &count));
        values.count = count;
        // Find answers a position in the whole sheet, so the start of the kind's range is taken
        // off: a kind that begins at 5 with its entry at 7 reports index 2.
        Set(out, position - sheet->KindBegin(kind), which == 0 ? ValueSourceCode::MaterialSheet
                                                                : ValueSourceCode::GlobalSheet);
        return true;
    }
    return false;
}

// Shared by the three numeric lookups. A built-in id whose block is missing, or whose index lies
// past the table for its kind, is not an error: it goes on to the sheets and then to the zeros.
LookedUpValues Lookup(const ValueLookupSources& sources, int32_t kind, ShaderPropertyId id, ValueSource* out)
{
    LookedUpValues values{DefaultValues, 1};
    if (id == NoShaderPropertyId) {
        Set(out, -1, ValueSourceCode::NoProperty);
        return values;
    }
    if (IsBuiltinShaderPropertyId(id)) {
        const uint32_t index = ShaderPropertyIndex(id);
        // Floats and vectors share the vector table; a float reads the first component of the
        // vector at its index.
        if (sources.builtins != nullptr && kind != PropertyKind::Matrix && index < uint32_t(BuiltinVectorCount)) {
            const uint32_t available = uint32_t(BuiltinVectorCount) - index;
            // The count is cut to what is left of the table, so a reader never runs past its end:
            // at the third vector from the end, a count of 4 becomes 3.
            const uint32_t count = kind == PropertyKind::Float ? 1 : GetBuiltinVectorCount(int32_t(index));
            Set(out, int32_t(index), ValueSourceCode::Builtin);
            return LookedUpValues{sources.builtins->vectors[index], count < available ? count : available};
        }
        if (sources.builtins != nullptr && kind == PropertyKind::Matrix && index < uint32_t(BuiltinMatrixCount)) {
            const uint32_t available = uint32_t(BuiltinMatrixCount) - index;
            const uint32_t count = GetBuiltinMatrixCount(int32_t(index));
            Set(out, int32_t(index), ValueSourceCode::Builtin);
            return LookedUpValues{sources.builtins->matrices[index].data, count < available ? count : available};
        }
    }
    // FindInSheets leaves values alone when it fails, and on success points them at the sheet's
    // own data.
    if (FindInSheets(sources, kind, id, values, out))
        return values;
    Set(out, -1, ValueSourceCode::NotFound);
    return LookedUpValues{DefaultValues, 1};
}

bool Accepts(int32_t requested, int32_t dimension) { return requested == AnyTextureDimension || requested == dimension; }

LookedUpTexture DefaultTexture(int32_t dimension)
{
    return LookedUpTexture{DefaultTextures::GetId(dimension), dimension, 0};
}

// The device's built-in texture slot of id when it holds a texture of the dimension.
bool BuiltinTexture(const ValueLookupSources& sources, ShaderPropertyId id, int32_t dimension, LookedUpTexture& out,
                    ValueSource* source)
{
    // On each failing path neither out nor source is written, so the caller can go on to its next
    // candidate.
    if (sources.builtins == nullptr || !IsBuiltinShaderPropertyId(id))
        return false;
    const uint32_t index = ShaderPropertyIndex(id);
    if (index >= uint32_t(BuiltinTextureCount))
        return false;
    const BuiltinTextureSlot& slot = sources.builtins->textures[index];
    // A first word of 0 marks an empty slot, which does not serve even a request for any
    // dimension.
    if (slot.words[0] == 0 || !Accepts(dimension, slot.words[1]))
        return false;
    out = LookedUpTexture{uint32_t(slot.words[0]), slot.words[1], uint32_t(slot.words[3])};
    Set(source, int32_t(index), ValueSourceCode::Builtin);
    return true;
}

}  // namespace

LookedUpValues LookupFloatValue(const ValueLookupSources& sources, ShaderPropertyId id, ValueSource* outSource)
{
    return Lookup(sources, PropertyKind::Float, id, outSource);
}

LookedUpValues LookupVectorValue(const ValueLookupSources& sources, ShaderPropertyId id, ValueSource* outSource)
{
    return Lookup(sources, PropertyKind::Vector, id, outSource);
}

LookedUpValues LookupMatrixValue(const ValueLookupSources& sources, ShaderPropertyId id, ValueSource* outSource)
{
    return Lookup(sources, PropertyKind::Matrix, id, outSource);
}

LookedUpTexture LookupTextureValue(const ValueLookupSources& sources, ShaderPropertyId id, int32_t dimension,
                                   ValueSource* outSource)
{
    if (id == NoShaderPropertyId) {
        Set(outSource, -1, ValueSourceCode::NoProperty);
        return DefaultTexture(dimension);
    }
    const PropertySheet* sheets[2] = {sources.material, sources.global};
    return LookupTextureInSheets(sheets, 2, sources.builtins, id, dimension, outSource, nullptr);
}

LookedUpTexture LookupTextureInSheets(const PropertySheet* const* sheets, int32_t sheetCount,
                                      const BuiltinValueBlock* builtins, ShaderPropertyId id, int32_t dimension,
                                      ValueSource* outSource, int32_t* outSheet)
{
    // Set before the search, so the returns for a built-in or default texture need not touch it.
    if (outSheet != nullptr)
        *outSheet = -1;
    // BuiltinTexture reads only the block, so the sheets stay null here.
    const ValueLookupSources builtinOnly{nullptr, nullptr, builtins};
    LookedUpTexture found;
    if (BuiltinTexture(builtinOnly, id, dimension, found, outSource))
        return found;
    for (int32_t which = 0; which < sheetCount; ++which) {
        const PropertySheet* sheet = sheets[which];
        if (sheet == nullptr)
            continue;
        const int32_t position = sheet->Find(PropertyKind::Texture, id);
        if (position < 0)
            continue;
        const PropertyTextureEntry entry = sheet->GetTextureAt(position);
        // An entry without a fitting texture does not end the search. With a request for dimension
        // 3 and a material entry of dimension 2, the entry's default built-in is tried, and after
        // that the global sheet.
        if (entry.textureId != 0 && Accepts(dimension, entry.dimension)) {
            const uint32_t descriptor = sheet->DescriptorAt(position);
            Set(outSource, int32_t(descriptor & PropertySheet::OffsetMask),
                which == 0 ? ValueSourceCode::MaterialSheet : ValueSourceCode::GlobalSheet);
            if (outSheet != nullptr)
                *outSheet = which;
            return LookedUpTexture{entry.textureId, entry.dimension, entry.bindingWord};
        }
        // This comes before the next sheet, so a fitting default built-in of the material wins
        // over a real texture in the global sheet.
        if (BuiltinTexture(builtinOnly, entry.defaultBuiltin, dimension, found, outSource))
            return found;
    }
    Set(outSource, -1, ValueSourceCode::NotFound);
    // A request for any dimension ends at table index 1 and answers dimension 1.
    return DefaultTexture(dimension);
}

uint32_t LookupBufferValue(const ValueLookupSources& sources, ShaderPropertyId id, ValueSource* outSource)
{
    if (id == NoShaderPropertyId) {
        Set(outSource, -1, ValueSourceCode::NoProperty);
        return 0;
    }
    const PropertySheet* sheets[2] = {sources.material, sources.global};
    for (int32_t which = 0; which < 2; ++which) {
        const PropertySheet* sheet = sheets[which];
        if (sheet == nullptr)
            continue;
        uint32_t count = 0;
        const auto* handle = static_cast<const uint32_t*>(sheet->GetArrayValues(PropertyKind::Buffer, id, &count));
        // A zero handle in the material sheet lets the global sheet answer instead of hiding it.
        if (handle == nullptr || *handle == 0)
            continue;
        Set(outSource, sheet->FindBufferOffset(id), which == 0 ? ValueSourceCode::MaterialSheet
                                                               : ValueSourceCode::GlobalSheet);
        return *handle;
    }
    Set(outSource, -1, ValueSourceCode::NotFound);
    return 0;
}

float ResolveStateFloat(const ValueLookupSources& sources, float value, ShaderPropertyId id)
{
    if (id == NoShaderPropertyId)
        return value;
    // A property that is found nowhere gives 0 from the default array, not the constant in value.
    return LookupFloatValue(sources, id, nullptr).values[0];
}

void DefaultTextures::SetId(int32_t dimension, uint32_t textureId)
{
    // The release store pairs with the acquire load in GetId, so a thread that sees the id also
    // sees what was written before it was set.
    if (dimension >= 0 && dimension < DimensionCount)
        defaultTextureIds[dimension].store(textureId, std::memory_order_release);
}

uint32_t DefaultTextures::GetId(int32_t dimension)
{
    if (dimension < 0 || dimension >= DimensionCount)
        return 0;
    return defaultTextureIds[dimension].load(std::memory_order_acquire);
}
