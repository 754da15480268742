/*
 * Writes the layout of WriteParameterValues from a prepared plan, without looking up each value
 * again. Build runs the direct writer once, keeps its output as an image and notes which byte
 * ranges come from which source. Write then copies the image's fixed bytes, moves the current
 * values in and computes the texture bindings afresh. WriteParameterValuesPlanned keeps plans in a
 * per-thread table, keyed by the layouts of the program and the sheets, and falls back to the
 * direct writer when no plan applies or Write refuses.
 */
#include "graphics/parameter_value_plan.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "graphics/builtin_property_tables.h"
#include "graphics/graphics_device_types.h"
#include "graphics/parameter_value_buffer.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/property_sheet.h"

namespace {

constexpr uint32_t GroupElementBytes[3] = {4, 16, 64};

// The sheets as a lookup sees them: the given ones, nulls left out.
struct SheetList {
    const PropertySheet* sheets[2] = {};
    int32_t count = 0;
    SheetList(const PropertySheet* material, const PropertySheet* global)
    {
        // The material goes first, then the global sheet. Without a material the global sheet
        // moves up to index 0, so a planned sheet index only holds for the same set of sheets.
        for (const PropertySheet* sheet : {material, global})
            if (sheet != nullptr)
                sheets[count++] = sheet;
    }
};

// A move writes its record's header word (the 4 bytes before the value) with the value, so
// that the plan's fixed bytes are copied only where no value lands. A float and its header go
// out as one 8-byte store.
template <class Move>
[[gnu::always_inline]] inline void MoveFloat(const Move& move, const uint8_t* base, uint8_t* out)
{
    uint32_t value;
    std::memcpy(&value, base + move.source, sizeof(value));
    // On a little-endian machine the header in the low half lands first: header 0x00010000 with
    // 1.0f (0x3F800000) is stored as 0x3F80000000010000.
    const uint64_t pair = move.header | uint64_t(value) << 32;
    std::memcpy(out + move.destination - 4, &pair, sizeof(pair));
}

template <class Move>
[[gnu::always_inline]] inline void MoveVector(const Move& move, const uint8_t* base, uint8_t* out)
{
    std::memcpy(out + move.destination - 4, &move.header, sizeof(move.header));
    std::memcpy(out + move.destination, base + move.source, 16);
}

// The planned moves, group after group (source x 3 + size 4, 16, 64), each group from one base;
// a 64-byte value goes through registers of Chunk's size.
template <class Chunk, class Move>
[[gnu::always_inline]] inline void CopyMoveGroups(const Move* moves, const uint32_t* moveEnds,
                                                  const uint8_t* const* bases, uint8_t* out)
{
    // One cursor passes through all nine groups, because each entry of moveEnds is where its group
    // ends in the sorted list. Ends of 2, 2, 5 mean two 4-byte moves, no 16-byte move and three
    // 64-byte moves from the first source.
    const Move* move = moves;
    for (int32_t from = 0; from < 3; ++from) {
        const uint8_t* base = bases[from];
        for (const Move* last = moves + moveEnds[from * 3]; move < last; ++move)
            MoveFloat(*move, base, out);
        for (const Move* last = moves + moveEnds[from * 3 + 1]; move < last; ++move)
            MoveVector(*move, base, out);
        for (const Move* last = moves + moveEnds[from * 3 + 2]; move < last; ++move) {
            std::memcpy(out + move->destination - 4, &move->header, sizeof(move->header));
            for (uint32_t at = 0; at < 64; at += sizeof(Chunk)) {
                Chunk chunk;
                std::memcpy(&chunk, base + move->source + at, sizeof(chunk));
                std::memcpy(out + move->destination + at, &chunk, sizeof(chunk));
            }
        }
    }
}

using Chunk16 = uint8_t __attribute__((vector_size(16)));
using Chunk32 = uint8_t __attribute__((vector_size(32)));

template <class Move>
void CopyMoveGroupsBaseline(const Move* moves, const uint32_t* moveEnds, const uint8_t* const* bases, uint8_t* out)
{
    CopyMoveGroups<Chunk16>(moves, moveEnds, bases, out);
}

// Most moves are 64-byte matrices and vector arrays; with 32-byte registers each takes two
// stores instead of four, and stores bound the write (the compiler keeps a plain fixed 64-byte
// copy in 16-byte moves even here).
template <class Move>
[[gnu::target("avx2")]] void CopyMoveGroupsWide(const Move* moves, const uint32_t* moveEnds,
                                                const uint8_t* const* bases, uint8_t* out)
{
    // May run only on a processor with AVX2, which Write checks before choosing it.
    CopyMoveGroups<Chunk32>(moves, moveEnds, bases, out);
}

}  // namespace

bool ParameterValuePlan::Build(const ShaderProgramParameters& parameters, const PropertySheet* material,
                               const PropertySheet* global, const BuiltinValueBlock* builtins)
{
    image.clear();
    fixedRuns.clear();
    moves.clear();
    otherCopies.clear();
    textures.clear();
    std::vector<Copy> copies;
    if (parameters.GetBuffers().Size() != 0)
        return false;
    const SheetList list(material, global);
    const PropertyLookup lookup(list.sheets, list.count, builtins);
    uint64_t at = 0;
    // The value lists as the writer lays them out: per record a header and its declared
    // elements, then the end word.
    const auto walk = [&](const ShaderValueList& values) {
        uint32_t position = 0;
        for (int32_t group = 0; group < 3; ++group) {
            for (uint32_t k = 0; k < values.groupCounts[group] && position < values.values.Size(); ++k, ++position) {
                const ShaderValueParameter& record = values.values[position];
                const PropertyLookupResult found = group == 0   ? lookup.FindFloat(record.propertyId)
                                                   : group == 1 ? lookup.FindVector(record.propertyId)
                                                                : lookup.FindMatrix(record.propertyId);
                const uint32_t declared = record.arraySize > 0 ? uint32_t(record.arraySize) : 1;
                const uint32_t available = found.count == 0 ? 1 : found.count;
                // Only the bytes that come from the source, as in WriteEntry: 4 declared vectors
                // with 3 found give 48, while the offset still advances by 4 + 64.
                const uint32_t bytes = std::min(available, declared) * GroupElementBytes[group];
                const auto* source = static_cast<const uint8_t*>(found.values);
                // Sources are kept as offsets from the sheet's values or the built-in block, not
                // as pointers, so the plan can later read other sheets of the same layout. Values
                // with any other status get no copy and stay as the image has them.
                if (found.status == PropertyLookupStatus::Sheet)
                    copies.push_back(Copy{uint32_t(at + 4), uint32_t(source - list.sheets[found.sourceIndex]->Values()),
                                          bytes, uint8_t(found.sourceIndex)});
                else if (found.status == PropertyLookupStatus::Builtin)
                    copies.push_back(Copy{uint32_t(at + 4),
                                          uint32_t(source - reinterpret_cast<const uint8_t*>(builtins)), bytes,
                                          FromBuiltins});
                at += 4 + uint64_t(declared) * GroupElementBytes[group];
            }
        }
        at += 4;
    };
    walk(parameters.GetGlobals());
    for (uint32_t index = 0; index < parameters.ConstantBufferCount(); ++index) {
        const ShaderConstantBuffer& constant = parameters.GetConstantBuffer(index);
        if (constant.mode == ConstantBufferModeSkip)
            at += 4;
        else
            walk(constant.list);
    }
    at += 4;
    for (const ShaderTextureParameter& texture : parameters.GetTextures()) {
        // A built-in slot answers before the sheets and its contents may change at any bind.
        TexturePlace place{uint32_t(at), 0, LookUp};
        // The first sheet that has the property gives the place, so the material wins over the
        // global sheet. If none has it, the place stays LookUp and each Write asks the lookup.
        if (builtins == nullptr || !IsBuiltinShaderPropertyId(texture.propertyId)) {
            for (int32_t which = 0; which < list.count; ++which) {
                const int32_t position = list.sheets[which]->Find(PropertyKind::Texture, texture.propertyId);
                if (position < 0)
                    continue;
                place.source = list.sheets[which]->DescriptorAt(position) & PropertySheet::OffsetMask;
                place.from = uint8_t(which);
                break;
            }
        }
        textures.push_back(place);
        at += sizeof(DeviceTextureBinding);
    }
    at += 4;

    DynamicArray<uint8_t> written(LabelTempThread);
    // The writer's own output supplies headers, end words, defaults and padding. If its length
    // differs from the walk's, the planned destinations cannot be relied on and the plan is given
    // up.
    if (!WriteParameterValues(parameters, lookup, written, 0, nullptr, nullptr) || written.Size() != at) {
        textures.clear();
        return false;
    }
    image.assign(written.begin(), written.end());
    for (uint64_t& end : sourceEnds)
        end = 0;
    // The furthest byte read from each source, for the bounds test in Write: a 64-byte value at
    // offset 32 gives 96.
    for (const Copy& copy : copies)
        sourceEnds[copy.from] = std::max(sourceEnds[copy.from], uint64_t(copy.source) + copy.bytes);
    for (const TexturePlace& place : textures)
        if (place.from != LookUp)
            sourceEnds[place.from] =
                std::max(sourceEnds[place.from], uint64_t(place.source) + sizeof(PropertyTextureEntry));
    // Every copy starts 4 bytes past its record's header, which no other copy covers.
    std::vector<uint8_t> moved(image.size(), 0);
    // Sizes go by bytes, not by type, so an array of four floats is moved like one vector. Other
    // sizes, such as 48, answer -1.
    const auto sizeIndex = [](uint32_t bytes) { return bytes == 4 ? 0 : bytes == 16 ? 1 : bytes == 64 ? 2 : -1; };
    // One pass per source and size puts the moves in the order CopyMoveGroups walks them; with
    // three sizes, the 64-byte values of sheet 1 are group 5.
    for (int32_t group = 0; group < 3 * MoveSizeCount; ++group) {
        for (const Copy& copy : copies) {
            // The second test is needed because -1 can hit a neighbouring group: sheet 1 gives 1 *
            // 3 - 1 = 2, the 64-byte group of sheet 0.
            if (copy.from * MoveSizeCount + sizeIndex(copy.bytes) != group || sizeIndex(copy.bytes) < 0)
                continue;
            Move move{copy.destination, copy.source, 0};
            std::memcpy(&move.header, image.data() + copy.destination - 4, sizeof(move.header));
            moves.push_back(move);
            // Marks header and value, as the move writes both: a 16-byte value at 4 covers bytes 0
            // to 19.
            std::fill_n(moved.begin() + (copy.destination - 4), copy.bytes + 4, uint8_t(1));
        }
        moveEnds[group] = uint32_t(moves.size());
    }
    // These stay unmarked, so the fixed runs cover them too with bytes from Build, and Write has
    // to copy them after the runs.
    for (const Copy& copy : copies)
        if (sizeIndex(copy.bytes) < 0)
            otherCopies.push_back(copy);
    for (uint32_t position = 0; position < moved.size();) {
        if (moved[position] != 0) {
            ++position;
            continue;
        }
        const uint32_t first = position;
        while (position < moved.size() && moved[position] == 0)
            ++position;
        fixedRuns.push_back(FixedRun{first, position - first});
    }
    return true;
}

bool ParameterValuePlan::Write(const ShaderProgramParameters& parameters, const PropertySheet* material,
                               const PropertySheet* global, const BuiltinValueBlock* builtins,
                               DynamicArray<uint8_t>& buffer) const
{
    const SheetList list(material, global);
    const uint32_t start = buffer.Size();
    if (uint64_t(start) + image.size() > UINT32_MAX || !buffer.Resize(start + uint32_t(image.size())))
        return false;
    uint8_t* out = buffer.Data() + start;
    const uint8_t* bases[3] = {};
    for (int32_t from = 0; from < 3; ++from) {
        uint64_t limit = 0;
        if (from == FromBuiltins) {
            bases[from] = reinterpret_cast<const uint8_t*>(builtins);
            limit = builtins != nullptr ? sizeof(BuiltinValueBlock) : 0;
        } else if (from < list.count) {
            bases[from] = list.sheets[from]->Values();
            limit = list.sheets[from]->ValueByteCount();
        }
        // Each source's size is checked before its values are read. A missing sheet or block has
        // limit 0, so a plan that reads from it is refused and the buffer gets its old size back.
        if (sourceEnds[from] > limit) {
            buffer.Resize(start);
            return false;
        }
    }
    // Must come before the other copies and the textures, whose places in the image still hold the
    // values from the time of Build.
    for (const FixedRun& run : fixedRuns)
        std::memcpy(out + run.start, image.data() + run.start, run.bytes);
    static const bool wide = __builtin_cpu_supports("avx2");
    (wide ? CopyMoveGroupsWide<Move> : CopyMoveGroupsBaseline<Move>)(moves.data(), moveEnds, bases, out);
    for (const Copy& copy : otherCopies)
        std::memcpy(out + copy.destination, bases[copy.from] + copy.source, copy.bytes);

    const auto& parameterTextures = parameters.GetTextures();
    const uint32_t textureCount = std::min(uint32_t(textures.size()), parameterTextures.Size());
    for (uint32_t index = 0; index < textureCount; ++index) {
        const TexturePlace& place = textures[index];
        const int32_t dimension = parameterTextures[index].dimension;
        // Read in place, as the sheet keeps it, and written straight out: a copy on the stack
        // costs a failed store forward on every field read back from it.
        const auto* entry =
            place.from != LookUp
                ? reinterpret_cast<const PropertyTextureEntry*>(bases[place.from] + place.source)
                : nullptr;
        // An unbound texture or one of the wrong dimension is not written from the sheet entry;
        // the lookup then decides the binding, as it does for every LookUp place.
        if (entry != nullptr && entry->textureId != 0 &&
            (dimension == AnyTextureDimension || dimension == entry->dimension)) {
            const DeviceTextureBinding binding = TextureBinding::Compute(*entry);
            std::memcpy(out + place.destination, &binding, sizeof(binding));
        } else {
            const PropertyLookup lookup(list.sheets, list.count, builtins);
            const DeviceTextureBinding binding =
                lookup.FindTexture(parameterTextures[index].propertyId, dimension).binding;
            std::memcpy(out + place.destination, &binding, sizeof(binding));
        }
    }
    return true;
}

namespace {

// What the planned offsets rest on. The built-in block is compared by address, as its contents are
// read anew at each Write.
struct PlanKey {
    uint64_t serial = 0;
    uint32_t materialLayout = 0;
    uint32_t globalLayout = 0;
    const BuiltinValueBlock* builtins = nullptr;
    // Tells a missing sheet from one whose layout hash is 0, and with it which index each sheet
    // gets: bit 0 is the material, bit 1 the global sheet.
    uint8_t present = 0;
    bool operator==(const PlanKey&) const = default;
};

struct PlanSlot {
    PlanKey key;
    ParameterValuePlan plan;
    // False also remembers a failed Build, so that the same key is not tried again on each call.
    bool usable = false;
};

constexpr uint32_t PlanSlotCount = 64;

}  // namespace

bool WriteParameterValuesPlanned(const ShaderProgramParameters& parameters, const PropertySheet* material,
                                 const PropertySheet* global, const BuiltinValueBlock* builtins,
                                 DynamicArray<uint8_t>& buffer)
{
    // A serial of 0 skips the table; it is also the key of an unused slot, which therefore matches
    // no real request.
    const uint64_t serial = parameters.GetLayoutSerial();
    if (serial != 0) {
        // One table per thread, so building and reading plans needs no lock.
        thread_local PlanSlot slots[PlanSlotCount];
        PlanKey key;
        key.serial = serial;
        key.materialLayout = material != nullptr ? material->GetLayoutHash() : 0;
        key.globalLayout = global != nullptr ? global->GetLayoutHash() : 0;
        key.builtins = builtins;
        key.present = uint8_t((material != nullptr ? 1 : 0) | (global != nullptr ? 2 : 0));
        const uint64_t mixed = (serial * 0x9E3779B97F4A7C15ull) ^ (uint64_t(key.materialLayout) << 17) ^
                               key.globalLayout ^ (uint64_t(key.present) << 40);
        // Different keys may share a slot; the full comparison below then rebuilds the plan, which
        // costs time but does not mix up layouts.
        PlanSlot& slot = slots[(mixed >> 32) % PlanSlotCount];
        if (!(slot.key == key)) {
            slot.key = key;
            slot.usable = slot.plan.Build(parameters, material, global, builtins);
        }
        // When the bounds test makes Write refuse, the buffer has its old size again, so the
        // direct writer below appends from the same place.
        if (slot.usable && slot.plan.Write(parameters, material, global, builtins, buffer))
            return true;
    }
    const SheetList list(material, global);
    const PropertyLookup lookup(list.sheets, list.count, builtins);
    return WriteParameterValues(parameters, lookup, buffer, 0, nullptr, nullptr);
}
