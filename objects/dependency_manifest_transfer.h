#pragma once
// The transfer routines of DependencyManifest, templates over the transfer context; the
// contexts' entry points include this header and instantiate them. The context members they
// call are those of core/containers/value_transfers.h and objects/named_object.h.
//
// Stored form after the name (string, aligned):
//   entryNames     map: u32 count, per pair the i32 index and the name (string, aligned)
//   markedEntries  u32 count and the i32 indices
//   entryInfo      map: u32 count, per entry the i32 index, the 16 hash bytes, the u32
//                  dependency count and the i32 dependencies
// Data of the other byte order swaps every count, index and dependency; the hash bytes
// travel unchanged. Every count is checked against the bytes that remain before anything
// is resized. By name, a missing field keeps its member.

#include "core/containers/value_transfers.h"
#include "objects/dependency_manifest.h"

namespace DependencyManifestTransferDetail {

// An index list (the marked entries, an entry's dependencies) as a field of the second
// sequence type holding an integer sequence.
struct IndexListValue {
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName() { return TransferName::SecondSequenceType; }
    template <class Builder>
    static void TransferFieldTree(Builder& builder, DependencyManifest::IndexList& list, const char* name)
    {
        builder.BeginField(name, TransferName::SecondSequenceType, &list, 0);
        IntVector::TransferFieldTree(builder, &list, 0);
        builder.EndField();
    }
    template <class ByName>
    static void ReadFound(ByName& context, DependencyManifest::IndexList& list)
    {
        IntVector::TransferByName(context, list);
    }
};

// An EntryInfo as a record of DependencyManifest::EntryInfoType: the hash, then the
// dependencies as an index list.
struct EntryInfoValue {
    using Type = DependencyManifest::EntryInfo;
    // The hash and the dependency count.
    static constexpr uint32_t MinimumStreamSize = 16 + 4;
    static constexpr bool FindIgnoringType = true;
    static const char* TypeName() { return DependencyManifest::EntryInfoType; }

    template <class Builder>
    static void TransferFieldTree(Builder& builder, Type& info, const char* name, uint32_t metaFlags)
    {
        builder.BeginField(name, DependencyManifest::EntryInfoType, &info, metaFlags);
        Hash128Value::TransferFieldTree(builder, info.hash, DependencyManifest::HashFieldName, 0);
        IndexListValue::TransferFieldTree(builder, info.dependencies, DependencyManifest::DependenciesFieldName);
        builder.EndField();
    }
    template <class Reader>
    static void TransferRead(Reader& reader, Type& info)
    {
        Hash128Value::TransferRead(reader, info.hash);
        IntVector::TransferRead(reader, info.dependencies);
    }
    template <class Reader>
    static void TransferReadSwapped(Reader& reader, Type& info)
    {
        Hash128Value::TransferReadSwapped(reader, info.hash);
        IntVector::TransferReadSwapped(reader, info.dependencies);
    }
    template <class Writer>
    static void TransferWrite(Writer& writer, const Type& info)
    {
        Hash128Value::TransferWrite(writer, info.hash);
        IntVector::TransferWrite(writer, info.dependencies);
    }
    template <class ByName>
    static void ReadFound(ByName& context, Type& info)
    {
        ValueTransferDetail::ReadFieldByName<Hash128Value>(context, info.hash, DependencyManifest::HashFieldName);
        ValueTransferDetail::ReadFieldByName<IndexListValue>(context, info.dependencies,
                                                             DependencyManifest::DependenciesFieldName);
    }
};

using NamesValue = SortedMapTransfer::FieldPolicy<Int32Value, InternedStringValue>;
using InfosValue = SortedMapTransfer::FieldPolicy<Int32Value, EntryInfoValue>;

}  // namespace DependencyManifestTransferDetail

template <class FieldTree>
void DependencyManifest::TransferFieldsFieldTree(FieldTree& context)
{
    using namespace DependencyManifestTransferDetail;
    TransferNameFieldTree(context);
    SortedMapTransfer::TransferNamedFieldTree<Int32Value, InternedStringValue>(context, EntryNamesFieldName,
                                                                               &entryNames);
    IndexListValue::TransferFieldTree(context, markedEntries, MarkedEntriesFieldName);
    SortedMapTransfer::TransferNamedFieldTree<Int32Value, EntryInfoValue>(context, EntryInfoFieldName, &entryInfo);
}

template <class StreamRead>
void DependencyManifest::TransferFieldsRead(StreamRead& context)
{
    using namespace DependencyManifestTransferDetail;
    TransferNameRead(context);
    SortedMapTransfer::TransferRead<Int32Value, InternedStringValue>(context, entryNames);
    IntVector::TransferRead(context, markedEntries);
    SortedMapTransfer::TransferRead<Int32Value, EntryInfoValue>(context, entryInfo);
    SortAfterRead();
}

template <class StreamRead>
void DependencyManifest::TransferFieldsReadSwapped(StreamRead& context)
{
    using namespace DependencyManifestTransferDetail;
    TransferNameReadSwapped(context);
    SortedMapTransfer::TransferReadSwapped<Int32Value, InternedStringValue>(context, entryNames);
    IntVector::TransferReadSwapped(context, markedEntries);
    SortedMapTransfer::TransferReadSwapped<Int32Value, EntryInfoValue>(context, entryInfo);
    SortAfterRead();
}

template <class StreamWrite>
void DependencyManifest::TransferFieldsWrite(StreamWrite& context)
{
    using namespace DependencyManifestTransferDetail;
    TransferNameWrite(context);
    SortedMapTransfer::TransferWrite<Int32Value, InternedStringValue>(context, entryNames);
    IntVector::TransferWrite(context, markedEntries);
    SortedMapTransfer::TransferWrite<Int32Value, EntryInfoValue>(context, entryInfo);
}

template <class ByName>
void DependencyManifest::TransferFieldsByName(ByName& context)
{
    using namespace DependencyManifestTransferDetail;
    TransferNameByName(context);
    ValueTransferDetail::ReadFieldByName<NamesValue>(context, entryNames, EntryNamesFieldName);
    ValueTransferDetail::ReadFieldByName<IndexListValue>(context, markedEntries, MarkedEntriesFieldName);
    ValueTransferDetail::ReadFieldByName<InfosValue>(context, entryInfo, EntryInfoFieldName);
    SortAfterRead();
}
