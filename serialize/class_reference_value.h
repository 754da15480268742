#pragma once
// ClassReferenceValue: the element policy (core/transfer/value_transfers.h) of a class
// record held as `const TypeRecord*` and stored as its persistent class id, a 32-bit field of
// the class-reference type: -1 for no record. Reading takes TypeRegistry::
// RecordOfStoredClassId, so an id no class registered keeps its placeholder. By name, a class
// id stored as another integer type arrives through the by-name reader's class-reference
// conversion, which writes the record itself.

#include <cstdint>

#include "core/containers/common_string_block.h"
#include "objects/type_record.h"
#include "objects/type_registry.h"

struct ClassReferenceValue {
    using Type = const TypeRecord*;
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName() { return CommonString::ClassReference; }

    static int32_t StoredId(const TypeRecord* record) { return record != nullptr ? record->persistentId : -1; }

    template <class Builder>
    static void TransferFieldTree(Builder& builder, Type& record, const char* name, uint32_t metaFlags)
    {
        builder.BeginField(name, CommonString::ClassReference, &record, metaFlags);
        builder.SetByteSize(4);
        builder.EndField();
    }
    template <class Reader>
    static void TransferRead(Reader& reader, Type& record)
    {
        uint32_t classId = 0;
        reader.Read32(classId);
        record = TypeRegistry::RecordOfStoredClassId(static_cast<int32_t>(classId));
    }
    template <class Reader>
    static void TransferReadSwapped(Reader& reader, Type& record)
    {
        uint32_t classId = 0;
        reader.ReadSwapped32(classId);
        record = TypeRegistry::RecordOfStoredClassId(static_cast<int32_t>(classId));
    }
    template <class Writer>
    static void TransferWrite(Writer& writer, const Type& record)
    {
        writer.Write32(static_cast<uint32_t>(StoredId(record)));
    }
    template <class ByName>
    static void ReadFound(ByName& context, Type& record)
    {
        uint32_t classId = 0;
        context.ReadU32(classId);
        record = TypeRegistry::RecordOfStoredClassId(static_cast<int32_t>(classId));
    }
};
