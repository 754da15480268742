/*
 * Describes stored records once for every way of handling them: each struct's Fields template
 * hands its members to whatever visitor it is given, so the same description serves reads from a
 * stream and reads by name. The order of the visitor calls is the stored order, and the quoted
 * names are part of the description, so changing either changes what existing inputs mean. The
 * types without blob pointers are read with no allocator, while BlobTree needs one for the blocks
 * behind its pointers.
 */
#pragma once
// The records that the animation records fuzz target reads, shared with the routine that
// makes its seeds (tests/modules/animation/animation_records_fuzz_seeds_test.cpp).

#include <cstdint>

#include "modules/animation/clips/clip_definition_elements.h"
#include "modules/animation/clips/curve_record_array.h"
#include "modules/animation/clips/curve_records.h"
#include "modules/animation/runtime/humanoid_pose.h"
#include "serialize/blob/blob_fields.h"

namespace AnimationRecordsFuzz {

// A clip's array of one record family.
template <class R>
struct RecordArray {
    CurveRecordArray<R> records;
    static constexpr const char* TypeName = "RecordArray";
    // Four bytes are the count alone, so an empty array is the smallest stored form.
    static constexpr uint32_t MinimumStreamSize = 4;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("records", records, 0, "fuzzed records");
    }
};

struct Bindings {
    DynamicArray<CurveBindingRecord> records{LabelTempThread};

    // Declaring the copy constructor below suppresses the implicit default one, which the target
    // needs for its value-initialised record.
    Bindings() = default;
    // The copy's array starts empty under its own label from the member initialiser, then takes
    // the records one at a time in order.
    Bindings(const Bindings& other)
    {
        for (const CurveBindingRecord& record : other.records)
            records.PushBack(record);
    }
    static constexpr const char* TypeName = "Bindings";
    static constexpr uint32_t MinimumStreamSize = 4;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("bindings", records, 0, "fuzzed bindings");
    }
};

struct HandAndTable {
    HandPose hand;
    HumanCurveIndexTable table;
    static constexpr const char* TypeName = "HandAndTable";
    // The hand's 140 bytes and the table's 624 give 764.
    static constexpr uint32_t MinimumStreamSize = 140 + 624;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("hand", hand);
        visitor.Record("table", table);
    }
};

struct BlobParts {
    StreamedClipPart streamed;
    DenseClipPart dense;
    ConstantClipPart constant;
    static constexpr const char* TypeName = "BlobParts";
    static constexpr uint32_t MinimumStreamSize = 32;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("streamed", streamed);
        visitor.Record("dense", dense);
        visitor.Record("constant", constant);
    }
};

// The blob tree: a record by pointer, inline records, float3 slots, bytes and records by
// pointer.
struct BlobTree {
    OffsetPtr<BlobParts> parts;
    BlobArray<ClipValuePair> pairs;
    BlobArray<ValueDescriptor> descriptors;
    BlobArray<BlobFields::Float3Slot> points;
    BlobArray<uint8_t> flags;
    // Two levels of indirection: the array holds pointers, and the target traps if one is null
    // after a read.
    BlobArray<OffsetPtr<ValueDescriptor>> pointed;
    static constexpr const char* TypeName = "BlobTree";
    // The 32 bytes are the minimum of BlobParts, and each of the five arrays adds a 4-byte count,
    // so a tree with empty arrays takes at least 52.
    static constexpr uint32_t MinimumStreamSize = 32 + 4 * 5;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Record(visitor, "parts", parts);
        BlobFields::Array(visitor, "pairs", pairs, "fuzzed pairs");
        BlobFields::Array(visitor, "descriptors", descriptors, "fuzzed descriptors");
        BlobFields::Array(visitor, "points", points, "fuzzed points");
        BlobFields::Array(visitor, "flags", flags, "fuzzed flags");
        BlobFields::Array(visitor, "pointed", pointed, "fuzzed pointed records");
    }
};

struct PackedVectors {
    PackedFloatVector floats{LabelTempThread};
    PackedIntVector ints{LabelTempThread};
    static constexpr const char* TypeName = "PackedVectors";
    static constexpr uint32_t MinimumStreamSize = 32;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("floats", floats);
        visitor.Record("ints", ints);
    }
};

}  // namespace AnimationRecordsFuzz
