/*
 * Gathers the values a shader program reads into one byte buffer, and binds the texture part of
 * such a buffer on a device. Three writers share the layout and differ in where values come from
 * and what they leave out: a full lookup, a single sheet, or the device's built-ins. Each walks
 * the globals, the constant buffers by index, then textures and buffers, appending through one
 * ValueWriter. A failed growth is remembered there, so the writers carry on without checks and
 * learn the outcome from Finish.
 */
#include "graphics/parameter_value_buffer.h"

#include <cstring>

#include "core/log/report.h"
#include "graphics/graphics_device.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shader_program_parameters.h"

namespace {

// Both tables are indexed by group (0 floats, 1 vectors, 2 matrices), so their order has to match
// groupCounts and the lookup chosen per group.
constexpr uint32_t GroupElementBytes[3] = {4, 16, 64};
constexpr int32_t GroupKinds[3] = {PropertyKind::Float, PropertyKind::Vector, PropertyKind::Matrix};

// Appends to a byte buffer that grows to at least twice its capacity, or to the size needed.
class ValueWriter {
public:
    explicit ValueWriter(DynamicArray<uint8_t>& target) : buffer(target), startSize(target.Size()) {}

    // Growth is computed in 64 bits so that the sum cannot wrap. With a capacity of 100, needing
    // 150 reserves 200 and needing 250 reserves 250; when doubling would pass UINT32_MAX, just the
    // needed size is asked for.
    bool Reserve(uint64_t extra)
    {
        const uint64_t needed = uint64_t(buffer.Size()) + extra;
        if (needed > UINT32_MAX)
            return Fail();
        if (needed <= buffer.Capacity())
            return true;
        uint64_t grown = uint64_t(buffer.Capacity()) * 2;
        if (grown < needed)
            grown = needed;
        if (grown > UINT32_MAX)
            grown = needed;
        return buffer.Reserve(static_cast<uint32_t>(grown)) || Fail();
    }
    // Answers where the new bytes start, or null once a growth has failed. The pointer has to be
    // filled before the next append, which may move the storage.
    uint8_t* Append(uint64_t bytes)
    {
        if (failed || !Reserve(bytes))
            return nullptr;
        const uint32_t at = buffer.Size();
        buffer.Resize(at + static_cast<uint32_t>(bytes));
        return buffer.Data() + at;
    }
    void Word(uint32_t value)
    {
        if (uint8_t* at = Append(4))
            std::memcpy(at, &value, 4);
    }
    uint32_t Size() const { return buffer.Size(); }
    uint8_t* At(uint32_t offset) { return buffer.Data() + offset; }
    // On failure the buffer goes back to what it held.
    bool Finish()
    {
        // Entries written before the failure are dropped too, so the caller is not left with half
        // a layout.
        if (failed)
            buffer.Resize(startSize);
        return !failed;
    }

private:
    bool Fail()
    {
        // Reported at the first failure only; the flag stays set and makes later appends answer
        // null.
        if (!failed)
            ReportAt("A parameter value buffer could not grow; the values are not written", ReportMode::Error);
        failed = true;
        return false;
    }

    DynamicArray<uint8_t>& buffer;
    uint32_t startSize;
    bool failed = false;
};

// One entry: the header, the elements the source gives, zeros up to the declared count.
void WriteEntry(ValueWriter& out, uint32_t position, uint32_t declared, uint32_t elementBytes, const void* source,
                uint32_t available)
{
    // Position 2 with 4 declared elements gives 0x00040002. If the source has 3 vectors, 48 bytes
    // are copied and the last 16 of the entry's 68 bytes are zeroed, so the entry's length depends
    // on the declared count and element size, not on the source.
    const uint32_t header = (position & 0xFFFFu) | (declared << 16);
    const uint32_t copied = available < declared ? available : declared;
    // Header and elements grow the buffer once: a failed growth leaves the whole write to Finish.
    uint8_t* at = out.Append(4 + uint64_t(declared) * elementBytes);
    if (at == nullptr)
        return;
    std::memcpy(at, &header, 4);
    at += 4;
    if (copied != 0 && source != nullptr)
        std::memcpy(at, source, size_t(copied) * elementBytes);
    if (copied < declared)
        std::memset(at + size_t(copied) * elementBytes, 0, size_t(declared - copied) * elementBytes);
}

uint32_t DeclaredCount(const ShaderValueParameter& record)
{
    return record.arraySize > 0 ? static_cast<uint32_t>(record.arraySize) : 1;
}

// Calls visit(record, position, group) for each record of a list in group order.
template <class Visit>
void ForEachRecord(const ShaderValueList& list, Visit visit)
{
    // The position runs on across groups: with groupCounts of 2, 1, 0 the floats are 0 and 1 and
    // the vector is 2. Testing it against the list's size stops the walk when the counts add up to
    // more than there are records.
    uint32_t position = 0;
    for (int32_t group = 0; group < 3; ++group)
        for (uint32_t k = 0; k < list.groupCounts[group] && position < list.values.Size(); ++k, ++position)
            visit(list.values[position], position, group);
}

void WriteLookupList(ValueWriter& out, const ShaderValueList& list, const PropertyLookup& lookup, uint32_t baseOffset,
                     ParameterSourceList* sources)
{
    ForEachRecord(list, [&](const ShaderValueParameter& record, uint32_t position, int32_t group) {
        const PropertyLookupResult found = group == 0   ? lookup.FindFloat(record.propertyId)
                                           : group == 1 ? lookup.FindVector(record.propertyId)
                                                        : lookup.FindMatrix(record.propertyId);
        const uint32_t declared = DeclaredCount(record);
        // A found count of 0 stands for a single value, so it is read as 1.
        const uint32_t available = found.count == 0 ? 1 : found.count;
        const uint32_t headerAt = out.Size();
        WriteEntry(out, position, declared, GroupElementBytes[group], found.values, available);
        if (sources == nullptr)
            return;
        int32_t sourceIndex = 0;
        if (found.status == PropertyLookupStatus::Sheet)
            sourceIndex = found.sourceIndex;
        else if (found.status == PropertyLookupStatus::Builtin)
            sourceIndex = BuiltinValueSource;
        else if (found.status == PropertyLookupStatus::Default)
            sourceIndex = -1;
        else
            return;
        // The same minimum as in WriteEntry, so padding zeros are left out of the count: 4
        // declared and 3 available records 3.
        const uint32_t copied = available < declared ? available : declared;
        const int32_t kind = GroupKinds[group];
        sources->kinds[kind].PushBack(ParameterSourceRecord{sourceIndex, record.propertyId, headerAt - baseOffset, 0,
                                                            static_cast<uint16_t>(copied), 0, 0});
        sources->totals[kind] += copied;
    });
    out.Word(ValueListEnd);
}

void WriteSheetList(ValueWriter& out, const ShaderValueList& list, const PropertySheet& sheet)
{
    // A record that is skipped still uses up its position, so the headers that are written may
    // have gaps, such as 0 and then 2.
    ForEachRecord(list, [&](const ShaderValueParameter& record, uint32_t position, int32_t group) {
        uint32_t available = 0;
        const void* values = sheet.GetArrayValues(GroupKinds[group], record.propertyId, &available);
        if (values == nullptr)
            return;  // no header: the back end keeps its previous value
        WriteEntry(out, position, DeclaredCount(record), GroupElementBytes[group], values, available);
    });
    out.Word(ValueListEnd);
}

void WriteBuiltinList(ValueWriter& out, const ShaderValueList& list, const PropertyLookup& builtins)
{
    ForEachRecord(list, [&](const ShaderValueParameter& record, uint32_t position, int32_t group) {
        if (!IsBuiltinShaderPropertyId(record.propertyId))
            return;
        const PropertyLookupResult found = group == 0   ? builtins.FindFloat(record.propertyId)
                                           : group == 1 ? builtins.FindVector(record.propertyId)
                                                        : builtins.FindMatrix(record.propertyId);
        // A tagged id that the block does not answer comes back with another status, and writing
        // that value would replace the one the back end holds.
        if (found.status != PropertyLookupStatus::Builtin)
            return;
        WriteEntry(out, position, DeclaredCount(record), GroupElementBytes[group], found.values,
                   found.count == 0 ? 1 : found.count);
    });
    out.Word(ValueListEnd);
}

void WriteBufferEntry(ValueWriter& out, uint32_t position, uintptr_t value)
{
    // The position and the value are two appends; should the second fail, Finish removes the lone
    // position. The value may land at an address not aligned for a pointer, hence the memcpy.
    out.Word(position);
    if (uint8_t* at = out.Append(sizeof(value)))
        std::memcpy(at, &value, sizeof(value));
}

}  // namespace

bool WriteParameterValues(const ShaderProgramParameters& parameters, const PropertyLookup& lookup,
                          DynamicArray<uint8_t>& buffer, uint32_t baseOffset, ParameterSourceList* sources,
                          bool* outMissingTexture)
{
    ValueWriter out(buffer);
    // One growth up front for the table's total size; the result can be ignored because the writer
    // keeps a failure.
    out.Reserve(parameters.GetTotalSize());
    WriteLookupList(out, parameters.GetGlobals(), lookup, baseOffset, sources);
    for (uint32_t index = 0; index < parameters.ConstantBufferCount(); ++index) {
        const ShaderConstantBuffer& constant = parameters.GetConstantBuffer(index);
        // A skipped buffer still gets its end word, so that the n-th list after the globals stays
        // that of the n-th constant buffer.
        if (constant.mode == ConstantBufferModeSkip)
            out.Word(ValueListEnd);
        else
            WriteLookupList(out, constant.list, lookup, baseOffset, sources);
    }

    // The count is patched in after the loop. Its place is kept as an offset, since appending
    // bindings may move the storage.
    const uint32_t countAt = out.Size();
    out.Word(0);
    uint32_t written = 0;
    for (const ShaderTextureParameter& texture : parameters.GetTextures()) {
        const PropertyTextureLookupResult found = lookup.FindTexture(texture.propertyId, texture.dimension);
        // The flag is set but not cleared here, so the caller has to set it to false beforehand.
        if (found.status == PropertyLookupStatus::Default && outMissingTexture != nullptr)
            *outMissingTexture = true;
        if (uint8_t* at = out.Append(sizeof(found.binding)))
            std::memcpy(at, &found.binding, sizeof(found.binding));
        ++written;
        if (sources != nullptr) {
            const int32_t sourceIndex = found.status == PropertyLookupStatus::Sheet     ? found.sourceIndex
                                        : found.status == PropertyLookupStatus::Builtin ? BuiltinValueSource
                                                                                        : -1;
            // The binding just appended is 12 bytes long, so this is the offset of its first byte;
            // textures have no header word.
            sources->kinds[PropertyKind::Texture].PushBack(
                ParameterSourceRecord{sourceIndex, texture.propertyId, out.Size() - 12 - baseOffset, 0, 1, 0, 0});
            ++sources->totals[PropertyKind::Texture];
        }
    }
    // With nothing written the placeholder 0 already is the count. The size test covers a count
    // word that could not be appended.
    if (written != 0 && out.Size() >= countAt + 4)
        std::memcpy(out.At(countAt), &written, 4);

    uint32_t position = 0;
    for (const ShaderBufferParameter& record : parameters.GetBuffers()) {
        const PropertyLookupResult found = lookup.FindBuffer(record.propertyId);
        if (found.status != PropertyLookupStatus::NotFound) {
            uint32_t value = 0;
            std::memcpy(&value, found.values, sizeof(value));
            WriteBufferEntry(out, position, value);
        }
        // Advances for buffers not found as well, so a written position is the index in
        // GetBuffers.
        ++position;
    }
    out.Word(static_cast<uint32_t>(BufferSectionEnd));
    // Finish takes back the bytes but not the records already pushed to sources, which have no
    // matching bytes when this answers false.
    return out.Finish();
}

bool WriteSheetParameterValues(const ShaderProgramParameters& parameters, const PropertySheet& sheet,
                               DynamicArray<uint8_t>& buffer)
{
    ValueWriter out(buffer);
    out.Reserve(parameters.GetTotalSize());
    WriteSheetList(out, parameters.GetGlobals(), sheet);
    for (uint32_t index = 0; index < parameters.ConstantBufferCount(); ++index) {
        const ShaderConstantBuffer& constant = parameters.GetConstantBuffer(index);
        if (constant.mode == ConstantBufferModeSkip)
            out.Word(ValueListEnd);
        else
            WriteSheetList(out, constant.list, sheet);
    }

    const uint32_t countAt = out.Size();
    out.Word(0);
    // Counts the bindings actually written, so it can be lower than the number of textures the
    // program declares.
    uint32_t written = 0;
    for (const ShaderTextureParameter& texture : parameters.GetTextures()) {
        const int32_t at = sheet.Find(PropertyKind::Texture, texture.propertyId);
        if (at < 0)
            continue;
        PropertyTextureEntry entry;
        std::memcpy(&entry, sheet.Values() + (sheet.DescriptorAt(at) & PropertySheet::OffsetMask), sizeof(entry));
        if (entry.textureId == 0 ||
            (entry.dimension != texture.dimension && texture.dimension != AnyTextureDimension))
            continue;
        const DeviceTextureBinding binding = TextureBinding::Compute(entry);
        if (uint8_t* place = out.Append(sizeof(binding)))
            std::memcpy(place, &binding, sizeof(binding));
        ++written;
    }
    if (written != 0 && out.Size() >= countAt + 4)
        std::memcpy(out.At(countAt), &written, 4);

    uint32_t position = 0;
    for (const ShaderBufferParameter& record : parameters.GetBuffers()) {
        uint32_t count = 0;
        if (const void* value = sheet.GetArrayValues(PropertyKind::Buffer, record.propertyId, &count)) {
            uint32_t stored = 0;
            std::memcpy(&stored, value, sizeof(stored));
            WriteBufferEntry(out, position, stored);
        }
        ++position;
    }
    out.Word(static_cast<uint32_t>(BufferSectionEnd));
    return out.Finish();
}

bool WriteBuiltinParameterValues(const ShaderProgramParameters& parameters, const BuiltinValueBlock& builtins,
                                 DynamicArray<uint8_t>& buffer)
{
    const PropertyLookup lookup(nullptr, 0, &builtins);
    ValueWriter out(buffer);
    WriteBuiltinList(out, parameters.GetGlobals(), lookup);
    for (uint32_t index = 0; index < parameters.ConstantBufferCount(); ++index) {
        const ShaderConstantBuffer& constant = parameters.GetConstantBuffer(index);
        if (constant.mode == ConstantBufferModeSkip)
            out.Word(ValueListEnd);
        else
            WriteBuiltinList(out, constant.list, lookup);
    }
    out.Word(0);  // no texture
    out.Word(static_cast<uint32_t>(BufferSectionEnd));
    return out.Finish();
}

const uint8_t* ApplyTextureSection(const uint8_t* section, const uint8_t* end, GraphicsDevice& device, int32_t stage)
{
    // The count word itself has to fit first; an end before section is caught by the signed
    // difference.
    if (section == nullptr || end == nullptr || end - section < 4)
        return nullptr;
    uint32_t count = 0;
    std::memcpy(&count, section, 4);
    const uint8_t* bindings = section + 4;
    if (count == 0)
        return bindings;
    // Multiplied in 64 bits, so that a huge count cannot wrap and pass. Three bindings need 36
    // bytes after the count word, and the position answered is then section + 40. The upper limit
    // is there because the device takes the count as a signed 32-bit number.
    if (uint64_t(end - bindings) < uint64_t(count) * sizeof(DeviceTextureBinding) || count > INT32_MAX)
        return nullptr;
    // The bindings sit at 4-byte alignment inside the buffer; copy them out for the device.
    DynamicArray<DeviceTextureBinding> copied(LabelTempThread);
    if (!copied.Resize(count))
        return nullptr;
    std::memcpy(copied.Data(), bindings, size_t(count) * sizeof(DeviceTextureBinding));
    device.BindTextures(stage, stage, static_cast<int32_t>(count), copied.Data());
    copied.ClearAndFree();
    return bindings + size_t(count) * sizeof(DeviceTextureBinding);
}
