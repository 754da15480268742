#include "core/hash/crc32.h"

#include <array>
#include <mutex>

namespace {

constexpr uint32_t ReflectedPolynomial = 0xEDB88320u;

constexpr uint32_t TableEntry(uint32_t index)
{
    uint32_t value = index;
    for (int bit = 0; bit < 8; ++bit)
        value = (value & 1u) != 0 ? ReflectedPolynomial ^ (value >> 1) : value >> 1;
    return value;
}

constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t index = 0; index < 256; ++index)
        table[index] = TableEntry(index);
    return table;
}

// The buffer checksum's table: constant data.
constexpr std::array<uint32_t, 256> ConstantTable = MakeTable();
static_assert(ConstantTable[1] == 0x77073096u && ConstantTable[255] == 0x2D02EF8Du);

// The name hash's copy in writable storage, filled at run time once.
uint32_t nameTable[256];
std::once_flag nameTableReady;

void FillNameTable()
{
    for (uint32_t index = 0; index < 256; ++index)
        nameTable[index] = TableEntry(index);
}

}  // namespace

uint32_t Crc32::Update(uint32_t crc, const void* data, size_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t index = 0; index < length; ++index)
        crc = (crc >> 8) ^ ConstantTable[(crc ^ bytes[index]) & 0xFFu];
    return crc;
}

void Crc32::InitTable() { std::call_once(nameTableReady, &FillNameTable); }

uint32_t Crc32OfCString(const char* text)
{
    if (text == nullptr)
        return 0;
    Crc32::InitTable();
    uint32_t crc = Crc32::Start;
    for (const char* cursor = text; *cursor != '\0'; ++cursor)
        crc = (crc >> 8) ^ nameTable[(crc ^ static_cast<uint8_t>(*cursor)) & 0xFFu];
    return Crc32::Finish(crc);
}
