#pragma once
// Guid: a 128-bit identifier kept as four 32-bit words. Its stored form is the four words as
// four named u32 fields (each byte-swapped on its own in data of the other byte order), the
// one field write of a Guid that every stored class shares; all zero means no Guid.

#include <cstdint>

struct Guid {
    uint32_t data[4] = {};

    static constexpr const char* TypeName = "GUID";
    static constexpr uint32_t MinimumStreamSize = 16;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32("data[0]", data[0]);
        visitor.UInt32("data[1]", data[1]);
        visitor.UInt32("data[2]", data[2]);
        visitor.UInt32("data[3]", data[3]);
    }

    bool IsZero() const { return (data[0] | data[1] | data[2] | data[3]) == 0; }
    friend bool operator==(const Guid& a, const Guid& b)
    {
        return a.data[0] == b.data[0] && a.data[1] == b.data[1] && a.data[2] == b.data[2] && a.data[3] == b.data[3];
    }

    // A new random Guid (the words of a version 4 UUID's bytes in memory order); all zero, with
    // an error reported, when no random bytes can be had.
    static Guid Generate();
};
static_assert(sizeof(Guid) == 16);
