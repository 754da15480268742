#include "core/hash/crc32.h"

#include <array>
#include <bit>
#include <cstring>
#include <mutex>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// Tables that advance the register over a byte followed by one to seven zero bytes, so four or
// eight bytes take independent lookups instead of a chain: short texts (names hashed on every
// script call) are below the folding threshold and run on these.
constexpr size_t SliceCount = 8;
constexpr std::array<std::array<uint32_t, 256>, SliceCount> MakeSliceTables()
{
    std::array<std::array<uint32_t, 256>, SliceCount> tables{};
    tables[0] = MakeTable();
    for (size_t slice = 1; slice < SliceCount; ++slice) {
        for (uint32_t index = 0; index < 256; ++index) {
            const uint32_t previous = tables[slice - 1][index];
            tables[slice][index] = (previous >> 8) ^ tables[0][previous & 0xFFu];
        }
    }
    return tables;
}
constexpr std::array<std::array<uint32_t, 256>, SliceCount> SliceTables = MakeSliceTables();

// The register advanced over Count (1 to 8) bytes packed in bytes, the first in the low byte,
// in one step of independent lookups: byte k meets the register's byte k (none from the fifth
// on) and is followed by Count - 1 - k more, so it takes table Count - 1 - k.
template <size_t Count>
inline uint32_t UpdatePacked(uint32_t crc, uint64_t bytes)
{
    static_assert(Count >= 1 && Count <= SliceCount);
    const uint64_t mixed = bytes ^ crc;
    uint32_t result = Count < 4 ? uint32_t(uint64_t(crc) >> (8 * Count)) : 0u;
#pragma GCC unroll 8
    for (size_t k = 0; k < Count; ++k)
        result ^= SliceTables[Count - 1 - k][(mixed >> (8 * k)) & 0xFFu];
    return result;
}

// ASCII UTF-16 units packed to their low bytes, the first unit in the low byte; each answers
// false when a unit is 128 or more. The units are read as words in place (little-endian).
static_assert(std::endian::native == std::endian::little);
constexpr char16_t FirstNonAsciiUnit = 128;

inline bool PackTwoUnits(const char16_t* units, uint32_t& bytes)
{
    uint32_t word = 0;
    std::memcpy(&word, units, sizeof(word));
    if ((word & 0xFF80FF80u) != 0)
        return false;
    bytes = (word & 0xFFu) | ((word >> 8) & 0xFF00u);
    return true;
}

#if defined(__x86_64__)
// A saturating add sets the top bit of every unit of 128 or more, and one pack keeps the low
// bytes (SSE2, the baseline).
inline bool PackUnitVector(__m128i units, uint64_t& bytes)
{
    if ((_mm_movemask_epi8(_mm_adds_epu16(units, _mm_set1_epi16(0x7F80))) & 0xAAAA) != 0)
        return false;
    bytes = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(units, units)));
    return true;
}

inline bool PackFourUnits(const char16_t* units, uint32_t& bytes)
{
    uint64_t packed = 0;
    if (!PackUnitVector(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(units)), packed))
        return false;
    bytes = static_cast<uint32_t>(packed);
    return true;
}

inline bool PackEightUnits(const char16_t* units, uint64_t& bytes)
{
    return PackUnitVector(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units)), bytes);
}
#else
inline bool PackFourUnits(const char16_t* units, uint32_t& bytes)
{
    uint64_t word = 0;
    std::memcpy(&word, units, sizeof(word));
    if ((word & 0xFF80FF80FF80FF80u) != 0)
        return false;
    bytes = uint32_t(word & 0xFFu) | uint32_t((word >> 8) & 0xFF00u) | uint32_t((word >> 16) & 0xFF0000u) |
            uint32_t((word >> 24) & 0xFF000000u);
    return true;
}

inline bool PackEightUnits(const char16_t* units, uint64_t& bytes)
{
    uint32_t low = 0;
    uint32_t high = 0;
    if (!PackFourUnits(units, low) || !PackFourUnits(units + 4, high))
        return false;
    bytes = low | uint64_t(high) << 32;
    return true;
}
#endif

// The last Rest (1 to 7) units of a text, read as at most two packs that may overlap (the units
// they share agree), so a short name takes no loop at all.
template <size_t Rest>
inline bool UpdateTail(uint32_t& crc, const char16_t* units)
{
    uint64_t bytes = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    if constexpr (Rest >= 4) {
        if (!PackFourUnits(units, first) || (Rest > 4 && !PackFourUnits(units + Rest - 4, last)))
            return false;
        bytes = first | uint64_t(last) << (8 * (Rest - 4));
    } else if constexpr (Rest >= 2) {
        if (!PackTwoUnits(units, first) || (Rest > 2 && !PackTwoUnits(units + Rest - 2, last)))
            return false;
        bytes = first | uint64_t(last) << (8 * (Rest - 2));
    } else {
        if (units[0] >= FirstNonAsciiUnit)
            return false;
        bytes = units[0];
    }
    crc = UpdatePacked<Rest>(crc, bytes);
    return true;
}

// The name hash's copy in writable storage, filled at run time once.
uint32_t nameTable[256];
std::once_flag nameTableReady;

void FillNameTable()
{
    for (uint32_t index = 0; index < 256; ++index)
        nameTable[index] = TableEntry(index);
}

uint32_t UpdateBytewise(uint32_t crc, const uint8_t* bytes, size_t length)
{
    size_t index = 0;
    for (; length - index >= 4; index += 4) {
        // The four bytes as the register meets them: the first in its low byte.
        const uint32_t word = uint32_t(bytes[index]) | uint32_t(bytes[index + 1]) << 8 |
                              uint32_t(bytes[index + 2]) << 16 | uint32_t(bytes[index + 3]) << 24;
        const uint32_t mixed = crc ^ word;
        crc = SliceTables[3][mixed & 0xFFu] ^ SliceTables[2][(mixed >> 8) & 0xFFu] ^
              SliceTables[1][(mixed >> 16) & 0xFFu] ^ SliceTables[0][mixed >> 24];
    }
    for (; index < length; ++index)
        crc = (crc >> 8) ^ ConstantTable[(crc ^ bytes[index]) & 0xFFu];
    return crc;
}

#if defined(__x86_64__)
// Folding with carry-less multiplication. Four 128-bit lanes run over the buffer; each step
// replaces a lane A = H x^64 + L by H (x^(d+64) mod P) + L (x^d mod P) plus the lane d bits
// further on, which leaves the remainder of the whole message unchanged. What is left folds
// into one lane, whose 16 bytes and the tail go through the table.
//
// The lanes hold the message reflected, as the register does: bit j of a lane is the
// coefficient of x^(127-j). A reflected 64 x 64 product lands one bit short of that frame,
// so each constant is x^(e-1) mod P for the exponent e it stands for.
constexpr uint32_t NormalPolynomial = 0x04C11DB7u;

constexpr uint64_t FoldConstant(uint32_t exponent)
{
    uint64_t remainder = 1;  // x^0, normal bit order
    for (uint32_t step = 0; step < exponent - 1; ++step) {
        remainder <<= 1;
        if ((remainder & (uint64_t(1) << 32)) != 0)
            remainder ^= (uint64_t(1) << 32) | NormalPolynomial;
    }
    uint64_t reflected = 0;  // coefficient of x^k at bit 63 - k
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if ((remainder >> bit & 1u) != 0)
            reflected |= uint64_t(1) << (63 - bit);
    }
    return reflected;
}

constexpr size_t LaneBytes = 16;
constexpr size_t FoldSpanBytes = 4 * LaneBytes;
// Below this the table is as quick as setting up the lanes.
constexpr size_t FoldThreshold = 2 * FoldSpanBytes;

[[gnu::target("pclmul,sse4.1")]] __m128i Fold(__m128i lane, __m128i constants, __m128i next)
{
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x00);  // H times the low constant
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x11);   // L times the high one
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

[[gnu::target("pclmul,sse4.1")]] uint32_t UpdateFolding(uint32_t crc, const uint8_t* bytes, size_t length)
{
    // Low halves multiply H (the lane's first 64 message bits), high halves L.
    const __m128i acrossFour = _mm_set_epi64x(int64_t(FoldConstant(4 * 128)), int64_t(FoldConstant(4 * 128 + 64)));
    const __m128i acrossOne = _mm_set_epi64x(int64_t(FoldConstant(128)), int64_t(FoldConstant(128 + 64)));
    auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };

    __m128i lanes[4] = {load(bytes), load(bytes + 16), load(bytes + 32), load(bytes + 48)};
    lanes[0] = _mm_xor_si128(lanes[0], _mm_cvtsi32_si128(int32_t(crc)));
    size_t offset = FoldSpanBytes;
    for (; length - offset >= FoldSpanBytes; offset += FoldSpanBytes) {
        for (size_t lane = 0; lane < 4; ++lane)
            lanes[lane] = Fold(lanes[lane], acrossFour, load(bytes + offset + lane * LaneBytes));
    }
    __m128i folded = lanes[0];
    for (size_t lane = 1; lane < 4; ++lane)
        folded = Fold(folded, acrossOne, lanes[lane]);
    for (; length - offset >= LaneBytes; offset += LaneBytes)
        folded = Fold(folded, acrossOne, load(bytes + offset));

    uint8_t lastLane[LaneBytes];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lastLane), folded);
    const uint32_t register_ = UpdateBytewise(0, lastLane, LaneBytes);
    return UpdateBytewise(register_, bytes + offset, length - offset);
}

bool CanFold()
{
    static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return supported;
}
#endif

}  // namespace

uint32_t Crc32::Update(uint32_t crc, const void* data, size_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
#if defined(__x86_64__)
    if (length >= FoldThreshold && CanFold())
        return UpdateFolding(crc, bytes, length);
#endif
    return UpdateBytewise(crc, bytes, length);
}

bool Crc32::UpdateAsciiUnits(uint32_t& crc, const char16_t* units, size_t count)
{
    uint32_t running = crc;
    size_t index = 0;
    for (; count - index >= 8; index += 8) {
        uint64_t bytes = 0;
        if (!PackEightUnits(units + index, bytes))
            return false;
        running = UpdatePacked<8>(running, bytes);
    }
    const char16_t* rest = units + index;
    bool ascii = true;
    switch (count - index) {
    case 1: ascii = UpdateTail<1>(running, rest); break;
    case 2: ascii = UpdateTail<2>(running, rest); break;
    case 3: ascii = UpdateTail<3>(running, rest); break;
    case 4: ascii = UpdateTail<4>(running, rest); break;
    case 5: ascii = UpdateTail<5>(running, rest); break;
    case 6: ascii = UpdateTail<6>(running, rest); break;
    case 7: ascii = UpdateTail<7>(running, rest); break;
    default: break;
    }
    if (ascii)
        crc = running;
    return ascii;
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
