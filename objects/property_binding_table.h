#pragma once
// PropertyBindingTable: one animation binding object that serves up to 16 float or boolean
// properties of one class from a table, instead of one binding class per property. Each
// property is known only by the CRC-32 of its name (Crc32OfCString) and is read and written
// through a pair of plain functions.
//
// The owner creates the table (label 25, alignment 16) during its class initialisation,
// registers its properties at once and only then registers the table with the animation
// binding registry; afterwards the table is only read, so nothing locks. Lookups compare
// hashes, never texts: two names with the same CRC-32 cannot be told apart and the entry
// registered first answers for both. Entries are never removed or replaced.

#include <cstdint>

#include "core/memory/memory_label.h"
#include "core/services/animation_binding_registry.h"

class alignas(16) PropertyBindingTable final : public PropertyBinding {
public:
    static constexpr MemoryLabel Label = 25;
    static constexpr uint32_t Capacity = 16;

    // Getter and setter of one property, called with a target of the registered class.
    using Getter = float (*)(NativeObject* target);
    using Setter = void (*)(NativeObject* target, float value);

    // Appends an entry for name (zero-terminated). A seventeenth registration would write past
    // the arrays: it is refused with an error report and the count stays at Capacity.
    bool Register(const char* name, int32_t valueType, Getter getter, Setter setter);

    // False whenever flags is not 0; otherwise true at the first entry whose hash equals the
    // name's, which is then stored in record.attributeHash. False leaves the record alone.
    bool BindByName(const CoreString& attributeName, uint8_t flags, AnimationBindingRecord& record) override;
    // The first entry whose hash equals record.attributeHash: its index is written out and its
    // value type answered. -1 with bindingIndex untouched for an object-reference curve or an
    // unknown hash. The target is not used.
    int32_t GetValueType(NativeObject* target, const AnimationBindingRecord& record,
                         int32_t& bindingIndex) override;
    // One indirect call each, no search and no index check: the registry passes only indices
    // that GetValueType gave out.
    float GetValue(const BoundProperty& property) override;
    void SetValue(const BoundProperty& property, float value) override;

    uint32_t GetCount() const { return count; }

private:
    // Index of the first entry with the hash, or -1.
    int32_t FindEntry(uint32_t hash) const;

    uint32_t nameHashes[Capacity] = {};
    Getter getters[Capacity] = {};
    Setter setters[Capacity] = {};
    int32_t valueTypes[Capacity] = {};
    uint32_t count = 0;
};
