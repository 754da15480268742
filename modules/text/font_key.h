#pragma once
// FontKey: a face's family name and style bits (bit 0 bold, bit 1 italic). Keys order by the
// names' bytes as unsigned characters, a name that is a prefix of another first, then by style.

#include <cstdint>

#include "core/containers/core_string.h"

struct FontKey {
    CoreString name;
    uint32_t style = 0;

    bool operator<(const FontKey& other) const
    {
        const int order = name.compare(other.name);  // byte-wise, unsigned
        return order != 0 ? order < 0 : style < other.style;
    }
    bool operator==(const FontKey& other) const = default;
};
