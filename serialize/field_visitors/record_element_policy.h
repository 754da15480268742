#pragma once
// The element policy of a record with its own field list (FieldList::RecordElement<R>), so
// that the containers of core/transfer/value_transfers.h, which take policies, can hold
// records: each routine runs the record's list through the visitor of its context. The
// visitors map every policy a list names through ElementPolicy, which leaves the other
// policies as they are.
//
// The visitors are only declared here: a routine is instantiated where its visitor is
// complete (field_list_routines.h includes them all).

#include <cstdint>

#include "core/transfer/field_list.h"

namespace FieldVisitors {

template <class Builder>
struct FieldTreeVisitor;
template <class Reader, FieldList::StreamByteOrder Order>
struct StreamReadVisitor;
template <class Writer>
struct StreamWriteVisitor;
template <class ByName>
struct ByNameVisitor;

template <class R>
struct RecordPolicy {
    using Type = R;
    static constexpr uint32_t MinimumStreamSize = R::MinimumStreamSize;
    static constexpr bool FindIgnoringType = true;
    static const char* TypeName() { return R::TypeName; }

    template <class Builder>
    static void TransferFieldTree(Builder& builder, R& record, const char* name, uint32_t metaFlags)
    {
        FieldTreeVisitor<Builder> visitor{builder};
        visitor.Record(name, record, metaFlags);
    }
    template <class Reader>
    static void TransferRead(Reader& reader, R& record)
    {
        StreamReadVisitor<Reader, FieldList::StreamByteOrder::Native> visitor{reader};
        visitor.Record(nullptr, record);
    }
    template <class Reader>
    static void TransferReadSwapped(Reader& reader, R& record)
    {
        StreamReadVisitor<Reader, FieldList::StreamByteOrder::Swapped> visitor{reader};
        visitor.Record(nullptr, record);
    }
    // The write visitor takes the record mutable, as every list does.
    template <class Writer>
    static void TransferWrite(Writer& writer, const R& record)
    {
        StreamWriteVisitor<Writer> visitor{writer};
        visitor.Record(nullptr, const_cast<R&>(record));
    }
    template <class ByName>
    static void ReadFound(ByName& context, R& record)
    {
        ByNameVisitor<ByName>::ReadOpenRecord(context, record);
    }
};

template <class Policy>
struct ElementPolicyOf {
    using Type = Policy;
};
template <class R>
struct ElementPolicyOf<FieldList::RecordElement<R>> {
    using Type = RecordPolicy<R>;
};

template <class Policy>
using ElementPolicy = typename ElementPolicyOf<Policy>::Type;

}  // namespace FieldVisitors
