#pragma once
// Loads of little-endian words from byte positions of any alignment (every target of the
// engine is little-endian), and of whole values from memory whose layout another party chose
// (a field offset the script runtime picked is not promised to suit the value's alignment).

#include <cstdint>
#include <cstring>
#include <type_traits>

inline uint32_t LoadUnaligned32(const uint8_t* bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

inline uint64_t LoadUnaligned64(const uint8_t* bytes)
{
    uint64_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

template <class T>
T LoadUnaligned(const void* address)
{
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, address, sizeof(T));
    return value;
}

template <class T>
void StoreUnaligned(void* address, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(address, &value, sizeof(T));
}
