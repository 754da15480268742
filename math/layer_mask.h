#pragma once
// LayerMask: one bit per layer, layers 0 to 31. Its stored form is node version 2 holding one
// unsigned 32-bit field of the bits (meta flags 0x400001), swapped like any 32-bit word in
// data of the other byte order.
//
// Version 1 masks knew only 16 layers and used bit 5 for "every layer": read by name from a
// version 1 node, bit 5 set also sets bits 16 to 31.

#include <cstdint>

#include "core/transfer/field_list.h"

struct LayerMask {
    uint32_t bits = 0;

    constexpr LayerMask() = default;
    constexpr explicit LayerMask(uint32_t value) : bits(value) {}

    static constexpr const char* TypeName = "LayerMask";
    static constexpr int32_t Version = 2;
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr const char* BitsFieldName = "bits";
    static constexpr uint32_t BitsMetaFlags = 0x400001;
    static constexpr int32_t SixteenLayerVersion = 1;
    static constexpr uint32_t SixteenLayerEveryLayerBit = 1u << 5;
    static constexpr uint32_t UpperLayerBits = 0xFFFF0000u;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32(BitsFieldName, bits, BitsMetaFlags);
    }

    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionEquals(SixteenLayerVersion) && (bits & SixteenLayerEveryLayerBit) != 0)
            bits |= UpperLayerBits;
    }

    bool operator==(const LayerMask&) const = default;
};

static_assert(sizeof(LayerMask) == 4, "LayerMask is one 32-bit word");
