/*
 * Collects the parameters of a shader program, computes their sizes and lays out their values. The
 * Add calls append records to the global list or to a constant buffer's list; buffers are named by
 * index, so AddConstantBuffer has to come first. Finalize belongs after the last Add: it sorts
 * each list, counts scalars, vectors and matrices, and totals the bytes. BuildFlatParameterLayout
 * walks the lists in their current order, so its offsets fit only while that order stands.
 * PropertyIdSet gathers property ids under a spin lock, and ExtractNamedBlocks is a separate text
 * helper.
 */
#include "graphics/shader_program_parameters.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"

namespace {

// Each element costs 4, 16 or 64 bytes by group, and each record 4 more. An array size of 0 or
// less counts as one element; a vector array of 3 takes 3 * 16 + 4 = 52 bytes.
uint64_t ElementBytes(const ShaderValueParameter& record, int32_t group)
{
    static constexpr uint64_t GroupBytes[3] = {4, 16, 64};
    const uint64_t count = record.arraySize > 0 ? uint64_t(record.arraySize) : 1;
    return count * GroupBytes[group] + 4;
}

void FinalizeList(ShaderValueList& list)
{
    ShaderValueParameter* begin = list.values.begin();
    ShaderValueParameter* end = list.values.end();
    // Sorting moves records, so a position noted before Finalize no longer holds. Records of equal
    // shape have no guaranteed order among themselves, since std::sort is not stable.
    if (list.values.Size() > 1)
        std::sort(begin, end, [](const ShaderValueParameter& a, const ShaderValueParameter& b) {
            if (a.rows != b.rows)
                return a.rows < b.rows;
            if (a.columns != b.columns)
                return a.columns < b.columns;
            return (a.flags & ShaderValueFlagMatrix) < (b.flags & ShaderValueFlagMatrix);
        });
    uint32_t index = 0;
    const uint32_t size = list.values.Size();
    uint32_t counts[3] = {};
    // The counts are lengths of consecutive runs, so they rely on the sort above. Shapes 1x1, 1x1,
    // 1x4 and a 4x4 matrix give 2, 1 and 1.
    while (index < size && list.values[index].columns == 1) {
        ++counts[0];
        ++index;
    }
    while (index < size && (list.values[index].flags & ShaderValueFlagMatrix) == 0) {
        ++counts[1];
        ++index;
    }
    counts[2] = size - index;
    // Even an empty list takes 4 bytes. One scalar and one vector make 4 + 8 + 20 = 32.
    uint64_t bytes = 4;
    index = 0;
    for (int32_t group = 0; group < 3; ++group)
        for (uint32_t k = 0; k < counts[group]; ++k)
            bytes += ElementBytes(list.values[index++], group);
    for (int32_t group = 0; group < 3; ++group)
        list.groupCounts[group] = counts[group];
    list.byteSize = bytes;
}

}  // namespace

// The caller holds the write lock. The ids stay sorted and free of duplicates, which Contains
// needs for its binary search; built-in ids are left out.
void PropertyIdSet::InsertLocked(ShaderPropertyId id)
{
    if (IsBuiltinShaderPropertyId(id))
        return;
    ShaderPropertyId* position = std::lower_bound(ids.begin(), ids.end(), id);
    if (position != ids.end() && *position == id)
        return;
    // Kept as an index because Resize may move the storage and invalidate the pointer.
    const uint32_t at = uint32_t(position - ids.begin());
    if (!ids.Resize(ids.Size() + 1))
        return;
    // Shifts from the back so that nothing is overwritten: adding 5 to 3, 7, 9 moves 9, then 7,
    // and puts 5 at index 1.
    for (uint32_t index = ids.Size() - 1; index > at; --index)
        ids[index] = ids[index - 1];
    ids[at] = id;
}

void PropertyIdSet::Add(ShaderPropertyId id)
{
    WriteSpinLockScope scope(lock);
    InsertLocked(id);
}

void PropertyIdSet::Merge(const ShaderPropertyId* added, uint32_t count)
{
    // One lock covers the whole batch, so a reader sees none of it or all of it.
    WriteSpinLockScope scope(lock);
    for (uint32_t index = 0; index < count; ++index)
        InsertLocked(added[index]);
}

bool PropertyIdSet::Contains(ShaderPropertyId id) const
{
    ReadSpinLockScope scope(lock);
    return std::binary_search(ids.begin(), ids.end(), id);
}

uint32_t PropertyIdSet::Size() const
{
    ReadSpinLockScope scope(lock);
    return ids.Size();
}

ShaderProgramParameters::ShaderProgramParameters()
{
    builtinBindings.Reset();
    if (!BuiltinPropertyTables::IsBuilt())
        BuiltinPropertyTables::Build();
}

ShaderProgramParameters::~ShaderProgramParameters()
{
    // The buffers are owned here and freed under the label AddConstantBuffer allocates them with.
    for (ShaderConstantBuffer* buffer : constantBuffers)
        DeleteLabelled(buffer, Label68);
}

// The result is false in every case, so callers can report and return in one statement. The name
// is printed with its length because a string view need not end in a zero; a long message is cut
// to fit.
bool ShaderProgramParameters::Refuse(std::string_view name, const char* why) const
{
    char message[256];
    std::snprintf(message, sizeof(message), "Program parameter %.*s is refused: %s", int(name.size()), name.data(),
                  why);
    ReportAt(message, ReportMode::Error);
    return false;
}

bool ShaderProgramParameters::AddRecord(std::string_view name, const ShaderValueParameter& record, int32_t bufferIndex,
                                        PropertyIdSet* idSet)
{
    // A negative buffer index selects the global list.
    ShaderValueList* list = &globals;
    if (bufferIndex >= 0) {
        if (uint32_t(bufferIndex) >= constantBuffers.Size())
            return Refuse(name, "its constant buffer does not exist");
        list = &constantBuffers[uint32_t(bufferIndex)]->list;
    }
    if (record.arraySize > 0 && uint64_t(record.arraySize) > MaxArraySize)
        return Refuse(name, "its array size passes 65535 elements");
    if (list->values.Size() >= MaxRecords)
        return Refuse(name, "its list would pass 65535 parameters");
    if (!list->values.PushBack(record))
        return Refuse(name, "memory ran out");
    // Comes after the push, so a refused parameter leaves no id in the set.
    if (idSet != nullptr)
        idSet->Add(record.propertyId);
    return true;
}

bool ShaderProgramParameters::AddValue(std::string_view name, int32_t index, int32_t arraySize, int32_t fourthWord,
                                       int32_t columns, int32_t bufferIndex, PropertyIdSet* idSet)
{
    if (columns < 1 || columns > 255)
        return Refuse(name, "its component count is out of range");
    // A plain value is stored as one row: 1 column makes it a scalar for Finalize, 4 columns a
    // vector.
    ShaderValueParameter record{ShaderPropertyNameToID(name), index, arraySize, fourthWord, 1,
                                static_cast<uint8_t>(columns), 0, 0};
    return AddRecord(name, record, bufferIndex, idSet);
}

bool ShaderProgramParameters::AddVectorOrMatrix(std::string_view name, int32_t index, int32_t arraySize,
                                                int32_t fourthWord, int32_t rows, int32_t columns, int32_t bufferIndex,
                                                uint8_t flags, PropertyIdSet* idSet)
{
    // Rows and columns are stored in single bytes, hence the limit of 255.
    if (rows < 1 || rows > 255 || columns < 1 || columns > 255)
        return Refuse(name, "its row or column count is out of range");
    uint32_t bufferWord = 0;
    if (bufferIndex >= 0 && uint32_t(bufferIndex) < constantBuffers.Size()) {
        const ShaderConstantBuffer& buffer = *constantBuffers[uint32_t(bufferIndex)];
        // Packs the buffer's property id into the high half and the low 16 bits of its size into
        // the low half: id 5 and size 256 give 0x00050100. For a global parameter the word stays
        // 0.
        bufferWord = (uint32_t(buffer.propertyId) << 16) | (uint32_t(buffer.size) & 0xFFFFu);
    }
    const BuiltinParameterBinding binding{index, static_cast<uint16_t>(rows), static_cast<uint16_t>(columns),
                                          static_cast<int32_t>(bufferWord), static_cast<uint8_t>((flags >> 1) & 1)};
    // A name bound here is kept in builtinBindings and gets neither a record nor an id. This false
    // is not a refusal, and nothing is reported.
    if (BindSpecialParameter(builtinBindings, name, binding))
        return false;
    ShaderValueParameter record{ShaderPropertyNameToID(name), index, arraySize, fourthWord,
                                static_cast<uint8_t>(rows), static_cast<uint8_t>(columns), flags, 0};
    return AddRecord(name, record, bufferIndex, idSet);
}

bool ShaderProgramParameters::AddMatrix(std::string_view name, int32_t index, int32_t arraySize, int32_t fourthWord,
                                        int32_t rows, int32_t columns, int32_t bufferIndex, PropertyIdSet* idSet)
{
    return AddVectorOrMatrix(name, index, arraySize, fourthWord, rows, columns, bufferIndex, ShaderValueFlagMatrix,
                             idSet);
}

bool ShaderProgramParameters::AddTexture(std::string_view name, int32_t index, int32_t samplerIndex,
                                         int32_t dimension, PropertyIdSet* idSet)
{
    if (textures.Size() >= MaxRecords)
        return Refuse(name, "the program would pass 65535 textures");
    const ShaderTextureParameter record{ShaderPropertyNameToID(name), index, samplerIndex, dimension};
    if (!textures.PushBack(record))
        return Refuse(name, "memory ran out");
    if (idSet != nullptr)
        idSet->Add(record.propertyId);
    return true;
}

bool ShaderProgramParameters::AddBuffer(std::string_view name, int32_t word0, int32_t word1, int32_t word2,
                                        PropertyIdSet* idSet)
{
    if (buffers.Size() >= MaxRecords)
        return Refuse(name, "the program would pass 65535 buffers");
    // The list grows by half its size.
    if (buffers.Size() == buffers.Capacity()) {
        // The minimum step of 1 gets an empty list started; with exact reservations the capacities
        // run 0, 1, 2, 3, 4, 6, 9.
        const uint32_t grown = buffers.Capacity() + std::max<uint32_t>(buffers.Capacity() / 2, 1);
        if (!buffers.Reserve(grown))
            return Refuse(name, "memory ran out");
    }
    const ShaderBufferParameter record{ShaderPropertyNameToID(name), {word0, word1, word2}};
    // Room was reserved above, so this push needs no check of its own.
    buffers.PushBack(record);
    if (idSet != nullptr)
        idSet->Add(record.propertyId);
    return true;
}

bool ShaderProgramParameters::AddReadWriteResource(std::string_view name, int32_t word0, int32_t word1,
                                                   PropertyIdSet* idSet)
{
    const ShaderResourceParameter record{ShaderPropertyNameToID(name), {word0, word1}};
    if (!resources.PushBack(record))
        return Refuse(name, "memory ran out");
    if (idSet != nullptr)
        idSet->Add(record.propertyId);
    return true;
}

// Answers the index the Add calls take as bufferIndex. Check for -1 before passing it on, because
// a negative index there means the global list.
int32_t ShaderProgramParameters::AddConstantBuffer(std::string_view name, int32_t size, int32_t mode, bool instancing)
{
    auto* buffer = NewLabelled<ShaderConstantBuffer>(Label68);
    buffer->propertyId = ShaderPropertyNameToID(name);
    buffer->size = size;
    buffer->mode = mode;
    buffer->instancing = instancing ? 1 : 0;
    if (!constantBuffers.PushBack(buffer)) {
        // The list did not take the pointer, so the destructor would not free this buffer.
        DeleteLabelled(buffer, Label68);
        return -1;
    }
    return static_cast<int32_t>(constantBuffers.Size() - 1);
}

namespace {
// Starts at 1, so 0 can stand for a layout not yet finalized. Relaxed order is enough, since only
// uniqueness matters.
std::atomic<uint64_t> nextLayoutSerial{1};
}  // namespace

void ShaderProgramParameters::Finalize()
{
    layoutSerial = nextLayoutSerial.fetch_add(1, std::memory_order_relaxed);
    FinalizeList(globals);
    uint64_t total = globals.byteSize;
    for (ShaderConstantBuffer* buffer : constantBuffers) {
        FinalizeList(buffer->list);
        total += buffer->list.byteSize;
    }
    // A program without parameters or buffers comes to 4 + 8 = 12 bytes; each constant buffer adds
    // at least 4.
    totalSize = total + TextureReserve * textures.Size() + BufferReserve * buffers.Size() + 8;
}

// Offsets count floats, not bytes, with the globals first and then each constant buffer in index
// order. A scalar, a 1x4 array of 2 and a 4x4 matrix land at 0, 1 and 9, for 25 floats in all.
bool BuildFlatParameterLayout(FlatParameterLayout& layout, const ShaderProgramParameters& parameters)
{
    uint64_t components = 0;
    uint32_t recordCount = parameters.GetGlobals().values.Size();
    for (uint32_t index = 0; index < parameters.ConstantBufferCount(); ++index)
        recordCount += parameters.GetConstantBuffer(index).list.values.Size();
    if (!layout.offsets.Resize(recordCount))
        return false;
    uint32_t position = 0;
    auto place = [&](const ShaderValueList& list) {
        for (const ShaderValueParameter& record : list.values) {
            layout.offsets[position++] = static_cast<uint32_t>(components);
            components += uint64_t(record.rows) * record.columns * (record.arraySize > 0 ? uint64_t(record.arraySize) : 1);
        }
    };
    place(parameters.GetGlobals());
    for (uint32_t index = 0; index < parameters.ConstantBufferCount(); ++index)
        place(parameters.GetConstantBuffer(index).list);
    // The sum is 64 bits wide, so an offset cut to 32 bits above means a total past this limit,
    // and the layout is refused. The offsets have been rewritten by then.
    if (components > UINT32_MAX / sizeof(float)) {
        ReportAt("A program's flat parameter layout passes 4 GB", ReportMode::Error);
        return false;
    }
    const uint32_t oldSize = layout.values.Size();
    if (!layout.values.Resize(static_cast<uint32_t>(components)))
        return false;
    // Only added slots get the default: growing from 10 to 25 values fills 10 to 24 and leaves the
    // earlier ones alone.
    for (uint32_t index = oldSize; index < layout.values.Size(); ++index)
        layout.values[index] = FlatParameterDefault;
    return true;
}

bool IsArrayParameterName(const char* name, uint32_t length, int32_t arraySize, bool* outFlag)
{
    bool suffixed = false;
    if (name != nullptr && length >= 4) {
        const std::string_view text(name, length);
        suffixed = text.substr(length - ArrayParameterSuffix.size()) == ArrayParameterSuffix;
    }
    if (outFlag != nullptr)
        *outFlag = suffixed;
    // The flag reports the suffix alone, while the result also accepts the size: an array of 4
    // without the suffix answers true with the flag false.
    return arraySize > 1 || suffixed;
}

// Appends each block with the given name to result and the text around those blocks to rest;
// neither output is cleared first. Blocks nested inside a match are not listed separately, because
// the search resumes at its end.
void ExtractNamedBlocks(std::vector<CoreString, StlAllocator<CoreString, Label66>>& result, std::string_view name,
                        std::string_view text, CoreString* rest)
{
    size_t cursor = 0;
    size_t outsideFrom = 0;
    while (cursor < text.size()) {
        const size_t start = text.find(NamedBlockPrefix, cursor);
        if (start == std::string_view::npos)
            break;
        const size_t nameAt = start + NamedBlockPrefix.size();
        const size_t after = nameAt + name.size();
        // The whitespace test keeps a name from matching a longer one that begins with it. An
        // empty name, or one that ends the text, matches nothing.
        if (name.empty() || text.compare(nameAt, name.size(), name) != 0 || after >= text.size() ||
            !std::isspace(static_cast<unsigned char>(text[after]))) {
            // Moves one character only, so a matching block nested inside one of another name is
            // still found.
            cursor = start + 1;
            continue;
        }
        // Walk the open and close words from the block's own opening word.
        size_t scan = start + NamedBlockOpen.size();
        int32_t depth = 1;
        // A block that is never closed runs to the end of the text.
        size_t end = text.size();
        while (scan < text.size()) {
            const size_t open = text.find(NamedBlockOpen, scan);
            const size_t close = text.find(NamedBlockClose, scan);
            if (close == std::string_view::npos)
                break;
            // The close word begins with the open word's letters only when they differ; compare
            // positions to decide which comes first.
            if (open != std::string_view::npos && open < close &&
                text.compare(open, NamedBlockClose.size(), NamedBlockClose) != 0) {
                ++depth;
                scan = open + NamedBlockOpen.size();
                continue;
            }
            scan = close + NamedBlockClose.size();
            // An inner block takes the depth from 1 to 2 and back to 1, so only the outer close
            // word reaches 0 and sets the end.
            if (--depth == 0) {
                end = scan;
                break;
            }
        }
        if (rest != nullptr)
            rest->append(text.substr(outsideFrom, start - outsideFrom));
        result.emplace_back(text.substr(start, end - start));
        cursor = end;
        outsideFrom = end;
    }
    // Adds what follows the last match, or the whole text when nothing matched.
    if (rest != nullptr && outsideFrom < text.size())
        rest->append(text.substr(outsideFrom));
}
