/*
 * Reads compiled programs out of raw bytes in two steps: the table lookup finds a blob's range,
 * then the parser walks it front to back with one cursor and fills a description. The sections
 * carry no offsets of their own, so each must be consumed exactly for the next to be read
 * correctly. The first read that does not fit ends the parse, and the partly filled description is
 * dropped.
 */
#include "graphics/shaders/compiled_program_blob.h"

#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/sub_program_description.h"

namespace {

// Built byte by byte, so the address needs no alignment and the result does not depend on the
// host's byte order.
uint32_t LoadWord(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// 5 becomes 8, while 0 and 8 stay as they are. The 64-bit argument keeps the addition from
// wrapping for any 32-bit length.
uint64_t RoundUpTo4(uint64_t length) { return (length + 3) & ~uint64_t(3); }

// A read position that never passes its end.
struct BlobCursor {
    const uint8_t* at;
    const uint8_t* end;

    uint64_t Remaining() const { return uint64_t(end - at); }
    bool Word(uint32_t& value)
    {
        if (Remaining() < 4)
            return false;
        value = LoadWord(at);
        at += 4;
        return true;
    }
    bool SignedWord(int32_t& value)
    {
        uint32_t word = 0;
        if (!Word(word))
            return false;
        value = static_cast<int32_t>(word);
        return true;
    }
    bool String(CoreString& destination) { return CompiledProgramBlob::ReadString(at, end, destination); }
};

struct ParameterWords {
    int32_t type, rows, columns, isMatrix, arraySize, index;
};

// The count is not checked up front: an entry takes at least 28 bytes (a length word and six
// words), so an oversized count fails once the bytes run out.
bool ReadParameters(BlobCursor& cursor, SubProgramDescription& description)
{
    uint32_t count = 0;
    if (!cursor.Word(count))
        return false;
    for (uint32_t parameter = 0; parameter < count; ++parameter) {
        CoreString name;
        ParameterWords words{};
        if (!cursor.String(name) || !cursor.SignedWord(words.type) || !cursor.SignedWord(words.rows) ||
            !cursor.SignedWord(words.columns) || !cursor.SignedWord(words.isMatrix) ||
            !cursor.SignedWord(words.arraySize) || !cursor.SignedWord(words.index))
            return false;
        // A matrix passes on its row count and a vector its column count; the other dimension is
        // read only to move the cursor.
        if (words.isMatrix != 0)
            description.AddMatrixParam(name, words.index, words.arraySize, words.type, words.rows);
        else
            description.AddVectorParam(name, words.index, words.arraySize, words.type, words.columns);
    }
    return true;
}

bool ReadResources(BlobCursor& cursor, SubProgramDescription& description)
{
    uint32_t count = 0;
    if (!cursor.Word(count))
        return false;
    for (uint32_t resource = 0; resource < count; ++resource) {
        CoreString name;
        uint32_t kind = 0;
        int32_t index = 0;
        uint32_t extra = 0;
        // All four fields are consumed before the kind is looked at, so an unknown kind can be
        // skipped without losing the position of the next entry.
        if (!cursor.String(name) || !cursor.Word(kind) || !cursor.SignedWord(index) || !cursor.Word(extra))
            return false;
        switch (kind) {
        case CompiledProgramResourceKind::Texture: {
            // With extra 0x00000302 the sampler is 3 and the dimension 2; 0xFFFFFF02 gives sampler
            // -1 and dimension 2.
            const uint32_t sampler = extra >> 8;
            description.AddTextureParam(name, index, sampler == CompiledProgramNoSampler ? -1 : int32_t(sampler),
                                        int32_t(extra & 0xFF));
            break;
        }
        case CompiledProgramResourceKind::ConstantBufferBinding:
            description.AddConstantBufferBinding(name, index);
            break;
        case CompiledProgramResourceKind::Buffer:
            description.AddBufferParam(name, index);
            break;
        case CompiledProgramResourceKind::ReadWriteResource:
            description.AddResourceParam(name, index, static_cast<int32_t>(extra));
            break;
        default:
            break;  // a kind this engine does not bind
        }
    }
    return true;
}

bool ParseInto(BlobCursor& cursor, SubProgramDescription& description)
{
    uint32_t word = 0;
    if (!cursor.Word(word) || word != CompiledProgramMagic || !cursor.SignedWord(description.programType))
        return false;
    // The free words are read and dropped, which leaves the cursor at the keyword count.
    for (int32_t free = 0; free < 4; ++free) {
        if (!cursor.Word(word))
            return false;
    }
    uint32_t keywordCount = 0;
    if (!cursor.Word(keywordCount))
        return false;
    description.keywordSet.Clear();
    for (uint32_t keyword = 0; keyword < keywordCount; ++keyword) {
        CoreString name;
        if (!cursor.String(name))
            return false;
        const int32_t index = ShaderNameTable::Lookup(std::string_view(name.c_str(), name.size()));
        // A negative index means there is no bit to set; the keyword is left out and parsing goes
        // on.
        if (index >= 0)
            description.keywordSet.Enable(uint32_t(index));
    }

    uint32_t codeSize = 0;
    // Tested before the resize, so a damaged size cannot cause an allocation larger than the bytes
    // that remain. The padding counts too, as the cursor later moves by the padded size.
    if (!cursor.Word(codeSize) || RoundUpTo4(codeSize) > cursor.Remaining())
        return false;
    if (!description.code.Resize(codeSize))
        return false;
    for (uint32_t byte = 0; byte < codeSize; ++byte)
        description.code[byte] = cursor.at[byte];
    cursor.at += RoundUpTo4(codeSize);

    uint32_t channelMaskBits = 0;
    uint32_t pairCount = 0;
    if (!cursor.Word(channelMaskBits) || !cursor.Word(pairCount))
        return false;
    for (uint32_t pair = 0; pair < pairCount; ++pair) {
        ChannelBinding binding;
        if (!cursor.SignedWord(binding.source) || !cursor.SignedWord(binding.target))
            return false;
        description.channels.Add(binding, false, nullptr);
    }
    // Merged with OR after the pairs are added, so bits already in the mask are kept.
    description.channels.sourceMask |= channelMaskBits;

    uint32_t bufferCount = 0;
    if (!cursor.Word(bufferCount))
        return false;
    for (uint32_t buffer = 0; buffer < bufferCount; ++buffer) {
        CoreString name;
        int32_t size = 0;
        if (!cursor.String(name) || !cursor.SignedWord(size))
            return false;
        // Entry 0 is the global block: its name and size are read but no constant buffer is added,
        // so its parameters reach the description before the first AddConstantBuffer call. Each
        // later entry adds its buffer before its parameters, an order that must be kept.
        if (buffer >= 1)
            description.AddConstantBuffer(name, size);
        if (!ReadParameters(cursor, description))
            return false;
    }
    return ReadResources(cursor, description);
}

}  // namespace

bool CompiledProgramTable::Locate(const uint8_t* data, uint64_t dataSize, uint32_t index, const uint8_t** outStart,
                                  uint32_t* outSize)
{
    if (data == nullptr || dataSize < 4)
        return false;
    const uint64_t count = LoadWord(data);
    // The whole table has to fit, not just the wanted pair. For a count of 2 it takes 4 + 16 = 20
    // bytes, and index 1 has its offset at byte 12 and its size at byte 16.
    if (index >= count || 4 + count * 8 > dataSize)
        return false;
    const uint64_t offset = LoadWord(data + 4 + uint64_t(index) * 8);
    const uint64_t size = LoadWord(data + 8 + uint64_t(index) * 8);
    // The first test keeps the subtraction from wrapping. Offsets count from the start of the
    // data, table included.
    if (offset > dataSize || size > dataSize - offset)
        return false;
    *outStart = data + offset;
    *outSize = static_cast<uint32_t>(size);
    return true;
}

int32_t CompiledProgramBlob::PeekProgramType(const uint8_t* start, const uint8_t* end)
{
    // The signed difference also turns away an end that lies before the start. A blob whose stored
    // type is 0 gives the same answer as an invalid one.
    if (start == nullptr || end - start < 8 || LoadWord(start) != CompiledProgramMagic)
        return 0;
    return static_cast<int32_t>(LoadWord(start + 4));
}

std::unique_ptr<SubProgramDescription> CompiledProgramBlob::Parse(const uint8_t* start, const uint8_t* end)
{
    if (start == nullptr || end < start)
        return nullptr;
    auto description = std::make_unique<SubProgramDescription>();
    BlobCursor cursor{start, end};
    if (!ParseInto(cursor, *description))
        return nullptr;
    return description;
}

bool CompiledProgramBlob::ReadString(const uint8_t*& cursor, const uint8_t* end, CoreString& destination)
{
    // Guarantees that the subtraction of 4 further down cannot go below zero.
    if (end - cursor < 4)
        return false;
    const uint64_t length = LoadWord(cursor);
    // Rounded in 64 bits: a length from 0xFFFFFFFD would wrap to a small size in 32.
    if (RoundUpTo4(length) > uint64_t(end - cursor) - 4)
        return false;
    destination.assign(reinterpret_cast<const char*>(cursor + 4), static_cast<size_t>(length));
    // Moves only after every check has passed. A string of length 5 advances the cursor by 4 + 8 =
    // 12 bytes, an empty one by 4.
    cursor += 4 + RoundUpTo4(length);
    return true;
}
