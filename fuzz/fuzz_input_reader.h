#pragma once
// The input of a fuzz target read as a run of little-endian fields; each read answers false,
// taking nothing, when too few bytes remain.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

struct FuzzInputReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    size_t Remaining() const { return at <= size ? size - at : 0; }
    bool Byte(uint8_t& out)
    {
        if (Remaining() < 1)
            return false;
        out = data[at++];
        return true;
    }
    bool Word(int32_t& out)
    {
        if (Remaining() < 4)
            return false;
        std::memcpy(&out, data + at, 4);
        at += 4;
        return true;
    }
    bool Text(uint8_t length, std::string_view& out)
    {
        if (Remaining() < length)
            return false;
        out = std::string_view(reinterpret_cast<const char*>(data + at), length);
        at += length;
        return true;
    }
};
