#pragma once
// The transfer routines of BuildConfiguration, templates over the transfer context; the
// contexts' entry points include this header and instantiate them. The context members they
// call are those of core/containers/value_transfers.h.
//
// Stored form, in order:
//   scenePaths, pluginNames, vrDeviceNames   u32 count, each string as a u32 byte count and
//                                           its bytes, aligned to 4
//   14 flags                                one byte each, in SerializedFlagOrder; align 4
//   versionText, secondaryText              strings, each aligned
//   classHashes                             u32 count, per pair the i32 class id (-1: no type
//                                           record) and the 16 hash bytes
//   scriptHashes                            u32 count, per pair 16 key and 16 value bytes
//   graphicsApis                            u32 count and the i32 values
// Data of the other byte order swaps every count, length, class id and API value; hash bytes
// and text bytes travel unchanged. Every count is checked against the bytes that remain
// before anything is resized. By name, a missing field keeps its member.

#include "core/containers/value_transfers.h"
#include "objects/build_configuration.h"

namespace BuildConfigurationTransferDetail {

// One string of a string array, aligned to 4 after its bytes.
struct StringElement {
    using Type = CoreString;
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName() { return TransferName::StringType; }
    template <class Reader>
    static void TransferRead(Reader& reader, CoreString& text)
    {
        reader.TransferString(text);
        reader.Align();
    }
    template <class Reader>
    static void TransferReadSwapped(Reader& reader, CoreString& text)
    {
        reader.TransferStringSwapped(text);
        reader.Align();
    }
    template <class Writer>
    static void TransferWrite(Writer& writer, const CoreString& text)
    {
        writer.TransferString(text);
        writer.Align();
    }
    template <class ByName>
    static void ReadFound(ByName& context, CoreString& text)
    {
        StringTransfer::TransferByName(context, text);
    }
};

// A string array as a field read by name.
struct StringArrayValue {
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName() { return TransferName::SequenceType; }
    template <class ByName>
    static void ReadFound(ByName& context, CoreStringVector& texts)
    {
        ValueTransferDetail::ReadSequenceByName<StringElement>(context, texts, "a string array");
    }
};

// The class id of a classHashes pair: a 32-bit integer of the class-reference type.
struct ClassIdValue : Int32Value {
    static const char* TypeName() { return CommonString::ClassReference; }
    template <class Builder>
    static void TransferFieldTree(Builder& builder, int32_t& value, const char* name, uint32_t metaFlags)
    {
        builder.BeginField(name, CommonString::ClassReference, &value, metaFlags);
        builder.SetByteSize(4);
        builder.EndField();
    }
};

// The key of a classHashes pair read by name: the stored class id as its type record. A class
// id stored as another integer type arrives through the by-name reader's class-reference
// conversion, which writes the record itself.
struct ClassRecordValue {
    using Type = const TypeRecord*;
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName() { return CommonString::ClassReference; }
    template <class ByName>
    static void ReadFound(ByName& context, const TypeRecord*& record)
    {
        uint32_t classId = 0;
        context.ReadU32(classId);
        record = BuildConfiguration::ClassRecordOfId(static_cast<int32_t>(classId));
    }
};

struct GraphicsApisValue {
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName() { return TransferName::SequenceType; }
    template <class ByName>
    static void ReadFound(ByName& context, DynamicArray<int32_t>& values)
    {
        IntArray::TransferByName(context, values);
    }
};

template <bool Swapped, class Reader>
void ReadStream(BuildConfiguration& record, Reader& reader)
{
    using namespace ValueTransferDetail;
    ReadRecords<StringElement>(reader, record.scenePaths, Swapped, "a string array");
    ReadRecords<StringElement>(reader, record.pluginNames, Swapped, "a string array");
    ReadRecords<StringElement>(reader, record.vrDeviceNames, Swapped, "a string array");
    for (const int32_t number : BuildConfiguration::SerializedFlagOrder)
        reader.Read8(record.Flag(number));
    reader.Align();
    StringElement::Type* texts[] = {&record.versionText, &record.secondaryText};
    for (CoreString* text : texts) {
        if constexpr (Swapped)
            StringElement::TransferReadSwapped(reader, *text);
        else
            StringElement::TransferRead(reader, *text);
    }
    record.CheckVersion();
    BuildConfiguration::StoredClassHashes stored;
    ReadRecords<PairRecord<ClassIdValue, Hash128Value>>(reader, stored.Entries(), Swapped);
    record.TakeClassHashes(stored);
    ReadRecords<PairRecord<Hash128Value, Hash128Value>>(reader, record.scriptHashes.Entries(), Swapped);
    ReadWords(reader, record.graphicsApis, Swapped);
}

}  // namespace BuildConfigurationTransferDetail

template <class FieldTree>
void BuildConfiguration::TransferFieldsFieldTree(FieldTree& context)
{
    using namespace BuildConfigurationTransferDetail;
    context.SetVersion(ClassVersion);
    CoreStringVector* arrays[] = {&scenePaths, &pluginNames, &vrDeviceNames};
    const char* arrayFields[] = {ScenePathsField, PluginNamesField, VrDeviceNamesField};
    for (int32_t index = 0; index < 3; ++index) {
        context.BeginField(arrayFields[index], TransferName::SequenceType, arrays[index], 0);
        context.TransferStringArray(arrays[index], 0);
        context.EndField();
    }
    for (const int32_t number : SerializedFlagOrder)
        OneByteMember::TransferFieldTree(context, Flag(number), FlagFields[number - 1],
                                                              TransferName::BooleanType);
    context.Align();
    context.TransferStringField(versionText, VersionTextField, 0);
    context.TransferStringField(secondaryText, SecondaryTextField, 0);
    SortedMapTransfer::TransferNamedFieldTree<ClassIdValue, Hash128Value>(context, ClassHashesField, &classHashes);
    SortedMapTransfer::TransferNamedFieldTree<Hash128Value, Hash128Value>(context, ScriptHashesField, &scriptHashes);
    context.BeginField(GraphicsApisField, TransferName::SequenceType, &graphicsApis, 0);
    IntArray::TransferFieldTree(context, &graphicsApis, 0);
    context.EndField();
}

template <class StreamRead>
void BuildConfiguration::TransferFieldsRead(StreamRead& context)
{
    BuildConfigurationTransferDetail::ReadStream<false>(*this, context);
}

template <class StreamRead>
void BuildConfiguration::TransferFieldsReadSwapped(StreamRead& context)
{
    BuildConfigurationTransferDetail::ReadStream<true>(*this, context);
}

template <class StreamWrite>
void BuildConfiguration::TransferFieldsWrite(StreamWrite& context)
{
    using namespace BuildConfigurationTransferDetail;
    for (const CoreStringVector* texts : {&scenePaths, &pluginNames, &vrDeviceNames}) {
        context.Write32(static_cast<uint32_t>(texts->size()));
        for (const CoreString& text : *texts)
            StringElement::TransferWrite(context, text);
    }
    for (const int32_t number : SerializedFlagOrder)
        context.Write8(Flag(number));
    context.Align();
    StringElement::TransferWrite(context, versionText);
    StringElement::TransferWrite(context, secondaryText);
    StoredClassHashes stored;
    StoreClassHashes(stored);
    SortedMapTransfer::TransferWrite<ClassIdValue, Hash128Value>(context, stored);
    SortedMapTransfer::TransferWrite<Hash128Value, Hash128Value>(context, scriptHashes);
    IntArray::TransferWrite(context, graphicsApis);
}

template <class ByName>
void BuildConfiguration::TransferFieldsByName(ByName& context)
{
    using namespace BuildConfigurationTransferDetail;
    using ValueTransferDetail::ReadFieldByName;
    ReadFieldByName<StringArrayValue>(context, scenePaths, ScenePathsField);
    ReadFieldByName<StringArrayValue>(context, pluginNames, PluginNamesField);
    ReadFieldByName<StringArrayValue>(context, vrDeviceNames, VrDeviceNamesField);
    for (const int32_t number : SerializedFlagOrder)
        OneByteMember::TransferByName(context, Flag(number), FlagFields[number - 1],
                                                           TransferName::BooleanType);
    // Trees of version 1 predate flag1 as stored data: it is always on for them.
    if (context.VersionEquals(1))
        Flag(1) = 1;
    ReadFieldByName<StringValue>(context, versionText, VersionTextField);
    ReadFieldByName<StringValue>(context, secondaryText, SecondaryTextField);
    CheckVersion();
    ReadFieldByName<SortedMapTransfer::FieldPolicy<ClassRecordValue, Hash128Value>>(context, classHashes,
                                                                                    ClassHashesField);
    SortClassHashes();
    ReadFieldByName<SortedMapTransfer::FieldPolicy<Hash128Value, Hash128Value>>(context, scriptHashes,
                                                                                ScriptHashesField);
    ReadFieldByName<GraphicsApisValue>(context, graphicsApis, GraphicsApisField);
}
