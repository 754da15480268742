#pragma once
// The common-string block: one read-only block of NUL-terminated texts built into the
// program, the built-in copies of the engine's frequent type and field names.
//
// Every pointer inside the block is a built-in text: InternedString never counts or frees
// one, and FieldTree names compare two built-in texts by address. Stored field trees name
// a built-in text by its byte offset from the block's start with bit 31 set, so the order
// and content of the block are part of the stored format:
// - the block is this one table, and once files have been written entries are only ever
//   added at its end (never removed, reordered or edited);
// - every text appears once, so that equal texts have one address;
// - the empty text is not an entry: the shared empty text is the terminator of the last
//   entry, a built-in text that CommonStringSet::Find never answers for content.

#include <cstddef>
#include <cstdint>

// X (Name, "text"): the entries in block order.
#define ENGINE_COMMON_STRING_TABLE(X)       \
    X(Bool, "bool")                         \
    X(Int8, "int8")                         \
    X(UInt8, "uint8")                       \
    X(Int16, "int16")                       \
    X(UInt16, "uint16")                     \
    X(Int32, "int32")                       \
    X(UInt32, "uint32")                     \
    X(Int64, "int64")                       \
    X(UInt64, "uint64")                     \
    X(Float, "float")                       \
    X(Double, "double")                     \
    X(Char, "char")                         \
    X(String, "string")                     \
    X(Array, "array")                       \
    X(Size, "size")                         \
    X(Data, "data")                         \
    X(Root, "root")                         \
    X(TypelessData, "typeless_data")        \
    X(ClassReference, "class_ref")          \
    X(LegacyInt, "int")                     \
    X(LegacyUnsignedInt, "unsigned int")    \
    X(FileIndex, "file_index")              \
    X(LocalId, "local_id")                  \
    X(Pair, "pair")                         \
    X(First, "first")                       \
    X(Second, "second")                     \
    X(Map, "map")                           \
    X(Vector, "vector")                     \
    X(Hash128, "Hash128")                   \
    X(Hash128Byte0, "byte0")                \
    X(Hash128Byte1, "byte1")                \
    X(Hash128Byte2, "byte2")                \
    X(Hash128Byte3, "byte3")                \
    X(Hash128Byte4, "byte4")                \
    X(Hash128Byte5, "byte5")                \
    X(Hash128Byte6, "byte6")                \
    X(Hash128Byte7, "byte7")                \
    X(Hash128Byte8, "byte8")                \
    X(Hash128Byte9, "byte9")                \
    X(Hash128Byte10, "byte10")              \
    X(Hash128Byte11, "byte11")              \
    X(Hash128Byte12, "byte12")              \
    X(Hash128Byte13, "byte13")              \
    X(Hash128Byte14, "byte14")              \
    X(Hash128Byte15, "byte15")

namespace CommonStringTable {

#define ENGINE_COMMON_STRING_TEXT(name, text) text "\0"
// The texts one after another; the array's own trailing NUL is not part of the block.
inline constexpr char Texts[] = ENGINE_COMMON_STRING_TABLE(ENGINE_COMMON_STRING_TEXT);
#undef ENGINE_COMMON_STRING_TEXT

#define ENGINE_COMMON_STRING_INDEX(name, text) name,
enum class Entry : uint32_t { ENGINE_COMMON_STRING_TABLE(ENGINE_COMMON_STRING_INDEX) Count };
#undef ENGINE_COMMON_STRING_INDEX

#define ENGINE_COMMON_STRING_SIZE(name, text) sizeof(text),
inline constexpr uint32_t EntrySizes[] = {ENGINE_COMMON_STRING_TABLE(ENGINE_COMMON_STRING_SIZE)};
#undef ENGINE_COMMON_STRING_SIZE

// Byte offset of an entry from the block's start.
constexpr uint32_t OffsetOf(Entry entry)
{
    uint32_t offset = 0;
    for (uint32_t index = 0; index < static_cast<uint32_t>(entry); ++index)
        offset += EntrySizes[index];
    return offset;
}

}  // namespace CommonStringTable

// The built-in copy of every entry, by name: CommonString::Int32 is "int32" inside the block.
namespace CommonString {
#define ENGINE_COMMON_STRING_POINTER(name, text) \
    inline constexpr const char* name =          \
        CommonStringTable::Texts + CommonStringTable::OffsetOf(CommonStringTable::Entry::name);
ENGINE_COMMON_STRING_TABLE(ENGINE_COMMON_STRING_POINTER)
#undef ENGINE_COMMON_STRING_POINTER
}  // namespace CommonString

namespace CommonStringBlock {

// Bytes of the block: every entry with its terminator.
inline constexpr uint32_t ByteSize = sizeof(CommonStringTable::Texts) - 1;
inline constexpr uint32_t EntryCount = static_cast<uint32_t>(CommonStringTable::Entry::Count);

inline const char* Start() { return CommonStringTable::Texts; }
// One past the last byte of the block.
inline const char* End() { return CommonStringTable::Texts + ByteSize; }

// Whether text points anywhere inside the block (compared as addresses).
inline bool Contains(const char* text)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(text);
    return address >= reinterpret_cast<uintptr_t>(Start()) && address < reinterpret_cast<uintptr_t>(End());
}

// The shared empty text: the terminator of the last entry.
inline const char* EmptyText() { return End() - 1; }

}  // namespace CommonStringBlock
