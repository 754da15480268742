#pragma once
// EdgeInsets: insets of a rectangle's four edges, in whole units. Its stored form is a node of
// its own type name holding four signed 32-bit fields left, right, top, bottom (meta flags 0),
// four 32-bit words in the stream. The JSON form is in serialize/edge_insets_json.h.

#include <cstdint>

#include "core/transfer/field_list.h"

struct EdgeInsets {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    static constexpr const char* TypeName = "EdgeInsets";
    static constexpr uint32_t MinimumStreamSize = 16;
    static constexpr const char* MemberNames[4] = {"left", "right", "top", "bottom"};

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32(MemberNames[0], left);
        visitor.Int32(MemberNames[1], right);
        visitor.Int32(MemberNames[2], top);
        visitor.Int32(MemberNames[3], bottom);
    }

    bool operator==(const EdgeInsets&) const = default;
};

static_assert(sizeof(EdgeInsets) == 16, "EdgeInsets is four packed 32-bit integers");
