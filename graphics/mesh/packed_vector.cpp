/*
 * Quantises runs of floats and unsigned integers to a chosen number of bits, stores them back to
 * back in a byte array, and decodes them again. The pack functions scan the input first to settle
 * the bit count, fill a fresh zeroed buffer through PutPackedBits, and move it into the vector at
 * the end. The unpack functions run PackedBitsValid before they read bits through GetPackedBits,
 * so a vector with inconsistent fields is refused up front. The copy operations of the three
 * vector types share CopyBytes for their bit data.
 */
#include "graphics/mesh/packed_vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/mesh/packed_bits.h"

namespace {

// A deep copy under the source's label; the destination keeps its buffer when it is large
// enough.
void CopyBytes(DynamicArray<uint8_t>& destination, const DynamicArray<uint8_t>& source)
{
    if (&destination == &source)
        return;
    if (destination.Data() == nullptr || destination.Label() != source.Label()) {
        DynamicArray<uint8_t> fresh(source.Label());
        destination = std::move(fresh);
    }
    if (!destination.Resize(source.Size()))
        return;
    // memcpy must not be given a null pointer even for zero bytes, and an empty array may have no
    // buffer.
    if (source.Size() != 0)
        std::memcpy(destination.Data(), source.Data(), source.Size());
}

// Rounds up to whole bytes: 3 values of 5 bits are 15 bits, and (15 + 7) / 8 gives 2. The 64-bit
// product cannot wrap for a 32-bit count and at most 32 bits a value.
uint64_t BitDataBytes(uint64_t itemCount, uint64_t bitSize) { return (itemCount * bitSize + 7) / 8; }

// 2^bits - 1 without overflow for 32 bits.
double LevelCount(uint32_t bits) { return static_cast<double>((uint64_t(1) << bits) - 1); }

// The position of the highest set bit, counted from 1: 5 (binary 101) gives 3, and 0 gives 0.
uint32_t BitLength(uint32_t value)
{
    uint32_t bits = 0;
    while (value != 0) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// Takes two passes, one for the largest value and one to write. When all values are 0, or there
// are none, the bit count is 0, no bytes are stored, and unpacking yields zeros.
template <class T>
bool PackIntegers(PackedIntVector& vector, const T* values, uint32_t count)
{
    uint32_t largest = 0;
    for (uint32_t index = 0; index < count; ++index)
        largest = std::max<uint32_t>(largest, values[index]);
    const uint32_t bits = BitLength(largest);
    DynamicArray<uint8_t> bytes(vector.bitData.Label());
    if (!bytes.ResizeZeroFilled(static_cast<uint32_t>(BitDataBytes(count, bits)), vector.bitData.Label()))
        return false;
    // The position is computed in 64 bits because a bit offset passes 32 bits long before the
    // index does: item 200,000,000 at 32 bits starts at bit 6,400,000,000.
    for (uint32_t index = 0; index < count; ++index)
        PutPackedBits(bytes.Data(), uint64_t(index) * bits, values[index], bits);
    // The fields change only after the allocation has succeeded, so a failure leaves count, bit
    // size and data matching each other.
    vector.itemCount = count;
    vector.bitSize = static_cast<uint8_t>(bits);
    vector.bitData = std::move(bytes);
    return true;
}

template <class T>
bool UnpackIntegers(const PackedIntVector& vector, T* out)
{
    if (!PackedBitsValid(vector.itemCount, vector.bitSize, vector.bitData.Size()))
        return false;
    for (uint32_t index = 0; index < vector.itemCount; ++index)
        out[index] = static_cast<T>(GetPackedBits(vector.bitData.Data(), uint64_t(index) * vector.bitSize, vector.bitSize));
    return true;
}

}  // namespace

// Writes value's low bits at bit position; the bytes are zero where nothing was written yet.
void PutPackedBits(uint8_t* bytes, uint64_t position, uint32_t value, uint32_t bits)
{
    for (uint32_t written = 0; written < bits;) {
        const uint64_t byteIndex = position / 8;
        const uint32_t shift = static_cast<uint32_t>(position % 8);
        // A piece ends at the byte boundary or at the end of the value, whichever comes first. For
        // 5 bits at position 6, the low 2 bits fill bits 6 and 7 of one byte and the other 3 go to
        // bits 0 to 2 of the next.
        const uint32_t take = std::min(8 - shift, bits - written);
        const uint32_t mask = (1u << take) - 1u;
        // The OR keeps neighbouring values that share the byte, but it cannot clear old bits,
        // which is why the buffers are zero filled beforehand.
        bytes[byteIndex] = static_cast<uint8_t>(bytes[byteIndex] | (((value >> written) & mask) << shift));
        written += take;
        position += take;
    }
}

// Reassembles a value from the same pieces PutPackedBits wrote, low bits first. With 0 bits it
// returns 0 without touching bytes, so an empty buffer is fine then.
uint32_t GetPackedBits(const uint8_t* bytes, uint64_t position, uint32_t bits)
{
    uint32_t value = 0;
    for (uint32_t read = 0; read < bits;) {
        const uint64_t byteIndex = position / 8;
        const uint32_t shift = static_cast<uint32_t>(position % 8);
        const uint32_t take = std::min(8 - shift, bits - read);
        const uint32_t mask = (1u << take) - 1u;
        value |= ((uint32_t(bytes[byteIndex]) >> shift) & mask) << read;
        read += take;
        position += take;
    }
    return value;
}


PackedFloatVector::PackedFloatVector(const PackedFloatVector& other)
    : itemCount(other.itemCount), range(other.range), start(other.start), bitSize(other.bitSize),
      bitData(other.bitData.Label())
{
    CopyBytes(bitData, other.bitData);
}

// Self-assignment is harmless: the fields are set to themselves and CopyBytes returns at once.
PackedFloatVector& PackedFloatVector::operator=(const PackedFloatVector& other)
{
    itemCount = other.itemCount;
    range = other.range;
    start = other.start;
    bitSize = other.bitSize;
    CopyBytes(bitData, other.bitData);
    return *this;
}

PackedIntVector::PackedIntVector(const PackedIntVector& other)
    : itemCount(other.itemCount), bitSize(other.bitSize), bitData(other.bitData.Label())
{
    CopyBytes(bitData, other.bitData);
}

PackedIntVector& PackedIntVector::operator=(const PackedIntVector& other)
{
    itemCount = other.itemCount;
    bitSize = other.bitSize;
    CopyBytes(bitData, other.bitData);
    return *this;
}

PackedQuaternionVector::PackedQuaternionVector(const PackedQuaternionVector& other)
    : itemCount(other.itemCount), bitData(other.bitData.Label())
{
    CopyBytes(bitData, other.bitData);
}

PackedQuaternionVector& PackedQuaternionVector::operator=(const PackedQuaternionVector& other)
{
    itemCount = other.itemCount;
    CopyBytes(bitData, other.bitData);
    return *this;
}

bool PackedBitsValid(uint32_t itemCount, uint32_t bitSize, uint32_t byteCount)
{
    if (bitSize > PackedVectorMaximumBits) {
        ReportAt(FormatString("A packed vector stores %u bits a value; at most %u are possible", bitSize,
                              PackedVectorMaximumBits)
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    // Compared in 64 bits so that a huge itemCount cannot wrap to a small size and pass. Surplus
    // bytes are accepted.
    const uint64_t needed = BitDataBytes(itemCount, bitSize);
    if (needed > byteCount) {
        ReportAt(FormatString("A packed vector of %u values of %u bits needs %llu bytes of bit data but holds %u",
                              itemCount, bitSize, static_cast<unsigned long long>(needed), byteCount)
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    return true;
}

bool PackFloats(PackedFloatVector& vector, const float* data, uint32_t componentsPerElement, uint32_t strideBytes,
                uint32_t elementCount, uint32_t requestedBits, bool growWithRange)
{
    const auto* base = reinterpret_cast<const uint8_t*>(data);
    auto component = [&](uint32_t element, uint32_t index) {
        float value;
        // Copied bytewise, since strideBytes need not keep the floats aligned.
        std::memcpy(&value, base + size_t(element) * strideBytes + size_t(index) * sizeof(float), sizeof(float));
        return value;
    };
    const uint64_t items = uint64_t(elementCount) * componentsPerElement;
    if (items > 0xFFFFFFFFu)
        return false;
    float smallest = 0.0f;
    float largest = 0.0f;
    for (uint32_t element = 0; element < elementCount; ++element) {
        for (uint32_t index = 0; index < componentsPerElement; ++index) {
            const float value = component(element, index);
            // The first value seeds both bounds; otherwise the initial 0 would widen the range,
            // and values from 5 to 7 would be packed over 0 to 7.
            if ((element == 0 && index == 0) || value < smallest)
                smallest = value;
            if ((element == 0 && index == 0) || value > largest)
                largest = value;
        }
    }
    const float range = static_cast<float>(double(largest) - double(smallest));
    // Limited before the growth as well as after it, so the sum is at most 64 and cannot wrap.
    // With 10 requested bits and a range of 6.5, log2 is about 2.7, which rounds up to 3 and gives
    // 13 bits.
    uint32_t bits = std::min(requestedBits, PackedVectorMaximumBits);
    // An infinite range (values of a damaged mesh) grows the bit count to the most, never past.
    if (growWithRange && range > 1.0f)
        bits += static_cast<uint32_t>(std::min(std::ceil(std::log2(double(range))), double(PackedVectorMaximumBits)));
    bits = std::min(bits, PackedVectorMaximumBits);
    // Also holds for no elements, where both bounds are still 0. It keeps the division by range
    // below from dividing by zero.
    if (largest == smallest)
        bits = 0;

    DynamicArray<uint8_t> bytes(vector.bitData.Label());
    if (!bytes.ResizeZeroFilled(static_cast<uint32_t>(BitDataBytes(items, bits)), vector.bitData.Label()))
        return false;
    if (bits != 0) {
        const double levels = LevelCount(bits);
        const double scale = 1.0 / double(range);
        uint64_t position = 0;
        for (uint32_t element = 0; element < elementCount; ++element) {
            for (uint32_t index = 0; index < componentsPerElement; ++index) {
                double unit = (double(component(element, index)) - double(smallest)) * scale;
                // A NaN (or a value over an infinite range) packs as start.
                unit = unit >= 0.0 ? std::min(unit, 1.0) : 0.0;
                // Rounds to the nearest level. With start 10, range 4 and 8 bits, the value 11
                // gives unit 0.25, 255 x 0.25 + 0.5 = 64.25, so 64 is stored; it decodes to about
                // 11.004.
                const uint32_t quantised = static_cast<uint32_t>(std::floor(levels * unit + 0.5));
                PutPackedBits(bytes.Data(), position, quantised, bits);
                position += bits;
            }
        }
    }
    vector.itemCount = static_cast<uint32_t>(items);
    vector.range = range;
    vector.start = smallest;
    vector.bitSize = static_cast<uint8_t>(bits);
    vector.bitData = std::move(bytes);
    return true;
}

bool PackUInt16(PackedIntVector& vector, const uint16_t* values, uint32_t count)
{
    return PackIntegers(vector, values, count);
}

bool PackUInt32(PackedIntVector& vector, const uint32_t* values, uint32_t count)
{
    return PackIntegers(vector, values, count);
}

bool UnpackFloats(const PackedFloatVector& vector, float* out, uint32_t componentsPerElement, uint32_t strideBytes,
                  uint32_t firstItem, int32_t elementCount)
{
    if (!PackedBitsValid(vector.itemCount, vector.bitSize, vector.bitData.Size()))
        return false;
    // Nothing would be written, and the division below needs a nonzero divisor.
    if (componentsPerElement == 0)
        return true;
    // A negative count takes the whole elements of the full vector, without subtracting firstItem:
    // with 12 items of 3 components it means 4 elements, so starting at item 3 would need 15 items
    // and is refused below.
    const uint64_t elements =
        elementCount < 0 ? uint64_t(vector.itemCount) / componentsPerElement : static_cast<uint64_t>(elementCount);
    if (uint64_t(firstItem) + elements * componentsPerElement > vector.itemCount) {
        ReportAt(FormatString("Unpacking %llu values from item %u of a packed vector of %u values",
                              static_cast<unsigned long long>(elements * componentsPerElement), firstItem,
                              vector.itemCount)
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    const uint32_t bits = vector.bitSize;
    // With 0 bits there are no levels and LevelCount is 0, so the division is skipped.
    const double scale = bits > 0 ? double(vector.range) / LevelCount(bits) : double(vector.range);
    auto* target = reinterpret_cast<uint8_t*>(out);
    // firstItem counts single floats, not elements.
    uint64_t position = uint64_t(firstItem) * bits;
    for (uint64_t element = 0; element < elements; ++element) {
        for (uint32_t index = 0; index < componentsPerElement; ++index) {
            const uint32_t quantised = bits > 0 ? GetPackedBits(vector.bitData.Data(), position, bits) : 0;
            position += bits;
            // q = 0 is start itself, also over an infinite range (where scale x 0 is NaN).
            const float value = quantised == 0 ? vector.start
                                               : static_cast<float>(double(vector.start) + scale * double(quantised));
            // Bytes between the components of one element and the next stay as they were, so the
            // output can be one attribute of an interleaved vertex array.
            std::memcpy(target + size_t(element) * strideBytes + size_t(index) * sizeof(float), &value, sizeof(float));
        }
    }
    return true;
}

bool UnpackUInt16(const PackedIntVector& vector, uint16_t* out) { return UnpackIntegers(vector, out); }

bool UnpackUInt32(const PackedIntVector& vector, uint32_t* out) { return UnpackIntegers(vector, out); }
