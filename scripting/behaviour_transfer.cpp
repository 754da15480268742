#include "scripting/behaviour_transfer.h"

#include <algorithm>
#include <cstring>

#include "core/containers/common_string_block.h"
#include "core/containers/dynamic_array.h"
#include "core/memory/labelled_new.h"
#include "files/cache/byte_array_cache_providers.h"
#include "objects/entity.h"
#include "scripting/behaviour.h"
#include "scripting/behaviour_kept_references.h"
#include "scripting/script_class_info.h"
#include "scripting/script_transfer.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/object_store.h"
#include "serialize/remap_transfer.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"

namespace {

using FieldList::PassTag;
using FieldList::TransferPass;

Behaviour& Of(NativeObject& object)
{
    return static_cast<Behaviour&>(object);
}

// The script's own fields go through the class's table only while there is an instance to
// hold them.
template <class Context>
void TransferScriptFields(Behaviour& behaviour, Context& context,
                          void (*entry)(Context&, ScriptObjectPtr, ScriptClassPtr, ScriptClassInfo*))
{
    const ScriptObjectPtr instance = behaviour.Instance();
    if (instance != nullptr)
        entry(context, instance, behaviour.ScriptClass(), behaviour.ClassInfo());
}

// The stream reads' offset of the kept bytes in their array keeps the stored position modulo
// 4, since the stream aligns to absolute positions.
constexpr uint32_t StreamAlignment = 4;

}  // namespace

struct Behaviour::KeptScriptFields {
    enum class Form : uint8_t { Native, Swapped, ByName };

    explicit KeptScriptFields(MemoryLabel label) : bytes(label), tree(label) {}

    Form form = Form::Native;
    // The read's transfer flags, so that the late read reads as the stored one would have.
    uint32_t flags = 0;
    // The script reference the read saw: only an instance of its script takes the fields.
    int32_t scriptId = 0;
    // The kept data lies at [start, bytes.Size()) of the array.
    uint32_t start = 0;
    DynamicArray<uint8_t> bytes;
    // The read by name only: the stored tree of the whole object, whose bytes are kept whole.
    FieldTree tree;
    // The store's index of the file read, when its references are in file form; else -1.
    int32_t fileIndex = -1;
};

struct BehaviourTransferRoutines {
    using Kept = Behaviour::KeptScriptFields;

    static Kept& NewKept(Behaviour& behaviour, Kept::Form form, uint32_t flags)
    {
        behaviour.DropKeptScriptFields();
        Kept* kept = NewLabelled<Kept>(behaviour.GetMemoryLabel(), behaviour.GetMemoryLabel());
        kept->form = form;
        kept->flags = flags;
        kept->scriptId = behaviour.script.instanceId;
        if (HasTransferFlag(flags, TransferFlags::FileReferences))
            kept->fileIndex = ObjectStore::Get() != nullptr ? ObjectStore::Get()->ReadingFileIndex() : -1;
        behaviour.keptFields = kept;
        return *kept;
    }

    // The stream reads without instance: the rest of the object's bytes, which the stored
    // layout gives to the script's fields. Nothing remains when the file stored none.
    static void KeepStreamRest(Behaviour& behaviour, StreamReadTransfer& context, Kept::Form form)
    {
        const uint32_t remaining = context.BytesRemaining();
        if (remaining == 0)
            return;
        const uint32_t start = uint32_t(context.reader.Position() % StreamAlignment);
        Kept& kept = NewKept(behaviour, form, context.Flags());
        kept.start = start;
        if (!kept.bytes.ResizeZeroFilled(start + remaining, behaviour.GetMemoryLabel())) {
            behaviour.DropKeptScriptFields();
            context.reader.Skip(remaining);
            return;
        }
        context.ReadBytes(kept.bytes.Data() + start, remaining);
    }

    // The script's fields follow the native ones, whose last is the name.
    static bool StoresScriptFields(::FieldTree& storedTree)
    {
        FieldTreeIterator child = storedTree.Root().IsEnd() ? FieldTreeIterator{} : storedTree.Root().FirstChild();
        FieldTreeIterator last;
        for (; !child.IsEnd(); child = child.NextSibling())
            last = child;
        if (last.IsEnd())
            return false;
        const char* lastName = last.FieldName();
        return lastName == nullptr || (std::strcmp(lastName, Behaviour::NameFieldName) != 0 &&
                                       std::strcmp(lastName, Behaviour::FormerNameFieldName) != 0);
    }

    // The read by name without instance: the stored tree and the object's whole byte range,
    // since the by-name read finds its fields anywhere in it.
    static void KeepByName(Behaviour& behaviour, TransferByName& context)
    {
        ::FieldTree* storedTree = context.StoredTree();
        BlockCacheReader& reader = context.reader;
        if (storedTree == nullptr || !StoresScriptFields(*storedTree) || reader.provider == nullptr ||
            reader.HasError())
            return;
        const uint64_t end = std::min<uint64_t>(reader.rangeEnd, reader.provider->GetLength());
        if (end <= reader.rangeStart)
            return;
        const uint32_t size = uint32_t(end - reader.rangeStart);
        const uint32_t start = reader.rangeStart % StreamAlignment;
        Kept& kept = NewKept(behaviour, Kept::Form::ByName, context.Flags());
        kept.start = start;
        kept.tree = *storedTree;
        if (!kept.bytes.ResizeZeroFilled(start + size, behaviour.GetMemoryLabel())) {
            behaviour.DropKeptScriptFields();
            return;
        }
        reader.Seek(reader.rangeStart);
        reader.ReadLarge(kept.bytes.Data() + start, size);
        // The file's reference map goes when the file closes, as a scene's file does once the
        // scene is loaded, before its behaviours get their instances: the references become
        // instance ids now, while the map is there.
        if (HasTransferFlag(kept.flags, TransferFlags::FileReferences))
            ResolveKeptReferences(behaviour, kept);
    }

    // A read of the native fields, the rebinding to the reference read, then the script's
    // fields, or without an instance the part of the stored data that holds them.
    template <TransferPass Pass, class Context>
    static void ReadFields(Behaviour& behaviour, Context& context,
                           void (*scriptFields)(Context&, ScriptObjectPtr, ScriptClassPtr, ScriptClassInfo*),
                           void (*keep)(Behaviour&, Context&))
    {
        behaviour.DropKeptScriptFields();
        const ObjectRef former = behaviour.script;
        FieldList::RunFieldList(PassTag<Pass>{}, behaviour, context);
        behaviour.AfterScriptReferenceRead(former);
        if (behaviour.Instance() != nullptr)
            TransferScriptFields(behaviour, context, scriptFields);
        else
            keep(behaviour, context);
    }

    static void ByName(NativeObject& object, TransferByName& context)
    {
        TransferByName::ConversionFunction conversion = nullptr;
        context.FindField(CommonString::Root, Behaviour::ClassName, &conversion, true);
        ReadFields<TransferPass::ByName>(Of(object), context, &ScriptTransfer::ReadByName, &KeepByName);
        context.EndField();
    }
    static void KeepSwappedRest(Behaviour& behaviour, StreamReadTransfer& context)
    {
        KeepStreamRest(behaviour, context, Kept::Form::Swapped);
    }
    static void KeepNativeRest(Behaviour& behaviour, StreamReadTransfer& context)
    {
        KeepStreamRest(behaviour, context, Kept::Form::Native);
    }
    static void ReadSwapped(NativeObject& object, StreamReadTransfer& context)
    {
        ReadFields<TransferPass::ReadSwapped>(Of(object), context, &ScriptTransfer::ReadSwapped, &KeepSwappedRest);
    }
    static void Read(NativeObject& object, StreamReadTransfer& context)
    {
        ReadFields<TransferPass::Read>(Of(object), context, &ScriptTransfer::ReadNative, &KeepNativeRest);
    }

    // The kept fields read into the instance through a context of their own over the kept
    // bytes, as the stored read would have read them.
    static void ApplyKept(Behaviour& behaviour, Kept& kept)
    {
        const ScriptObjectPtr instance = behaviour.Instance();
        if (HasTransferFlag(kept.flags, TransferFlags::FileReferences))
            ResolveKeptReferences(behaviour, kept);
        // No file is being loaded now: references are followed as any main-thread read does.
        kept.flags &= ~(FlagBits(TransferFlags::ObjectFileRun) | FlagBits(TransferFlags::ObjectFileReadMode1));
        ByteArrayReadProvider provider(kept.bytes);
        const uint32_t size = kept.bytes.Size() - kept.start;
        if (kept.form == Kept::Form::ByName) {
            TransferByName context(kept.flags, 0, behaviour.GetMemoryLabel());
            context.Init(kept.tree, &provider, kept.start, size);
            TransferByName::ConversionFunction conversion = nullptr;
            context.FindField(CommonString::Root, Behaviour::ClassName, &conversion, true);
            ScriptTransfer::ReadByName(context, instance, behaviour.ScriptClass(), behaviour.ClassInfo());
            context.EndField();
            context.End();
            return;
        }
        StreamReadTransfer context(kept.flags, 0, behaviour.GetMemoryLabel());
        context.reader.Init(&provider, kept.start, size);
        if (kept.form == Kept::Form::Swapped)
            ScriptTransfer::ReadSwapped(context, instance, behaviour.ScriptClass(), behaviour.ClassInfo());
        else
            ScriptTransfer::ReadNative(context, instance, behaviour.ScriptClass(), behaviour.ClassInfo());
        context.reader.End();
    }

    // The references of the kept bytes as instance ids, through the stored tree, or for the
    // stream forms the tree of the bound class, which lays its fields out as they were stored.
    static void ResolveKeptReferences(Behaviour& behaviour, Kept& kept)
    {
        kept.flags &= ~FlagBits(TransferFlags::FileReferences);
        if (kept.form == Kept::Form::ByName) {
            BehaviourKeptReferences::Resolve(kept.tree, kept.bytes, kept.start, kept.flags, kept.fileIndex);
            return;
        }
        ::FieldTree layout(LabelTempThread);
        FieldTreeBuilder builder(layout, kept.flags, nullptr, 0);
        builder.BeginField(CommonString::Root, Behaviour::ClassName, nullptr, 0);
        ScriptTransfer::FieldTree(builder, behaviour.Instance(), behaviour.ScriptClass(), behaviour.ClassInfo());
        builder.EndField();
        uint32_t walkFlags = kept.flags;
        if (kept.form == Kept::Form::Swapped)
            walkFlags |= FlagBits(TransferFlags::SwapStoredData);
        BehaviourKeptReferences::Resolve(layout, kept.bytes, kept.start, walkFlags, kept.fileIndex);
    }

    // Kept bytes of this machine's byte order in the stream layout go back as they were read;
    // swapped bytes or the stored by-name form would not read back from this stream. So do
    // references only when neither side holds them in file form: a file's references mean
    // nothing in another stream, and only the bound class could say where they lie.
    static void WriteKept(const Kept& kept, StreamWriteTransfer& context)
    {
        const bool fileReferences = HasTransferFlag(kept.flags, TransferFlags::FileReferences) ||
                                    context.HasFlag(TransferFlags::FileReferences);
        if (kept.form == Kept::Form::Native && !fileReferences && kept.bytes.Size() > kept.start)
            context.WriteBytes(kept.bytes.Data() + kept.start, kept.bytes.Size() - kept.start);
    }
    static void FieldTree(NativeObject& object, FieldTreeBuilder& context)
    {
        Behaviour& behaviour = Of(object);
        context.BeginField(CommonString::Root, Behaviour::ClassName, &object, 0);
        FieldList::RunFieldList(PassTag<TransferPass::FieldTree>{}, behaviour, context);
        TransferScriptFields(behaviour, context, &ScriptTransfer::FieldTree);
        context.EndField();
    }
    // Only a remap that writes back changes the reference, and only then is the script rebound.
    static void Remap(NativeObject& object, RemapTransfer& context)
    {
        Behaviour& behaviour = Of(object);
        const ObjectRef former = behaviour.script;
        FieldList::RunFieldList(PassTag<TransferPass::Remap>{}, behaviour, context);
        if (context.WritesBack())
            behaviour.AfterScriptReferenceRead(former);
        TransferScriptFields(behaviour, context, &ScriptTransfer::Remap);
    }
    static void Write(NativeObject& object, StreamWriteTransfer& context)
    {
        Behaviour& behaviour = Of(object);
        FieldList::RunFieldList(PassTag<TransferPass::Write>{}, behaviour, context);
        if (behaviour.Instance() == nullptr && behaviour.keptFields != nullptr)
            WriteKept(*behaviour.keptFields, context);
        else
            TransferScriptFields(behaviour, context, &ScriptTransfer::Write);
    }
};

void Behaviour::ApplyKeptScriptFields()
{
    if (keptFields == nullptr || Instance() == nullptr)
        return;
    // Taken off first: the script's callbacks during the read must not see them again.
    KeptScriptFields* kept = keptFields;
    keptFields = nullptr;
    if (kept->scriptId == script.instanceId)
        BehaviourTransferRoutines::ApplyKept(*this, *kept);
    DeleteLabelled(kept, GetMemoryLabel());
}

void Behaviour::DropKeptScriptFields()
{
    KeptScriptFields* kept = keptFields;
    keptFields = nullptr;
    if (kept != nullptr)
        DeleteLabelled(kept, GetMemoryLabel());
}

const NativeObject::TransferRoutines BehaviourTransfer::routines{
    &BehaviourTransferRoutines::ByName, &BehaviourTransferRoutines::ReadSwapped, &BehaviourTransferRoutines::FieldTree,
    &BehaviourTransferRoutines::Remap,  &BehaviourTransferRoutines::Read,        &BehaviourTransferRoutines::Write};
